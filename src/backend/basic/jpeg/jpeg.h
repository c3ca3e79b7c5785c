// JPEG decoding and encoding with libjpeg-turbo.
#pragma once

#include <string>
#include <string_view>

#include "backend/common/error.h"
#include "backend/image/picture.h"

namespace brevalo::basic::jpeg {

// Decodes a whole JPEG stream to kGray or kRGB, turned upright by its EXIF
// orientation, with its ICC profile. Refuses pictures above kMaxDecodedBytes
// and streams that are cut short or corrupt.
Result<image::Picture> DecodeJPEG(std::string_view data);

// Checks that a whole JPEG stream decodes, without keeping the pixels (a
// reduced-scale decode: every entropy-coded byte is still read).
Status ValidateJPEG(std::string_view data);

// Baseline JPEG at quality (clamped to 1..100), 4:2:0, grey as one component;
// alpha is dropped after premultiplying. Embeds the ICC profile.
Result<std::string> EncodeJPEG(const image::Picture& picture, int64_t quality);

}  // namespace brevalo::basic::jpeg
