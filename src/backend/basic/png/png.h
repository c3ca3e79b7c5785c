// PNG decoding and encoding with libpng, and the lossy pre-pass.
#pragma once

#include <string>
#include <string_view>

#include "backend/common/error.h"
#include "backend/image/picture.h"

namespace brevalo::basic::png {

// Decodes a PNG stream to 8-bit kGray, kRGB or kRGBA, with its ICC profile.
Result<image::Picture> DecodePNG(std::string_view data);

// The lossy pre-pass: quantises every channel value towards multiples of step
// from the Average predictor, with error diffusion. Step 0 changes nothing.
// Returns a premultiplied 8-bit RGBA picture.
image::Picture LossyPrepass(const image::Picture& picture, int step);

// step = 20 - 20 * (quality / 100); pre-pass, then a standard PNG encode
// (alpha only when some pixel is not opaque), ICC profile embedded.
Result<std::string> EncodePNG(const image::Picture& picture, int64_t quality);

}  // namespace brevalo::basic::png
