// Content-aware crop: scores edge, skin-tone and saturation detail on a
// reduced copy (bicubic) and returns the best-scoring rectangle of aspect
// width:height inside the picture.
#pragma once

#include "backend/common/error.h"
#include "backend/image/picture.h"
#include "backend/image/resize.h"

namespace brevalo::image {

Result<CropRect> SmartCrop(const Picture& src, int width, int height);

}  // namespace brevalo::image
