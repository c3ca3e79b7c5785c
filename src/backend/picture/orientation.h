// Turning a picture upright according to an EXIF orientation value.
#pragma once

#include "backend/picture/picture.h"

namespace brevalo::image {

// Applies EXIF orientation 1..8 (the transform that makes the stored pixels
// appear upright): 2 mirrors left-right, 3 turns 180 degrees, 4 mirrors top-
// bottom, 5 transposes, 6 turns 90 degrees clockwise, 7 transverses, 8 turns
// 90 degrees anticlockwise. 1 and any other value return the picture as is.
Picture Orient(Picture picture, int orientation);

}  // namespace brevalo::image
