// WebP decoding and encoding with libwebp (ICC profiles through libwebpmux).
#pragma once

#include <string>
#include <string_view>

#include "backend/common/error.h"
#include "backend/image/picture.h"

namespace brevalo::basic::webp {

// WebPDecodeRGBA: a kRGBA picture, with the ICCP chunk's profile.
Result<image::Picture> DecodeWebP(std::string_view data);

// Lossy (WebPEncodeRGB / WebPEncodeRGBA) or lossless encode at quality.
Result<std::string> EncodeWebp(const image::Picture& picture, int64_t quality,
                               bool lossless);

}  // namespace brevalo::basic::webp
