// Content-aware crop.
//
// The picture is reduced (bicubic) so that its shorter side is at most 256
// pixels, and every pixel is rated for edge detail (a Laplacian of the
// lightness), skin tone and saturation. Candidate rectangles of aspect
// width:height, as large as the picture allows, slide over it in steps of 8
// pixels; each is scored by the detail it holds, weighted towards its centre
// and the thirds lines and away from its borders, with detail outside it
// counting against it. The best one is returned in the picture's own
// coordinates; it lies inside the picture and is as large as the aspect
// allows.
//
// Pure function; safe to call from any thread.
#pragma once

#include "backend/image/resize.h"
#include "backend/picture/picture.h"
#include "base/error.h"

namespace brevalo::image {

// Fails for a width or height below 1 and for an empty picture.
Result<CropRect> SmartCrop(const Picture& src, int width, int height);

}  // namespace brevalo::image
