// JPEG decoding and encoding with libjpeg-turbo.
//
// Every function is self-contained and thread-safe (no shared state); libjpeg
// failures are caught inside and returned as an Error, never printed, never
// ending the process.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "backend/picture/picture.h"
#include "base/error.h"

namespace brevalo::basic::jpeg {

// Decodes a whole JPEG stream to kGray (grey sources) or kRGB (all others,
// CMYK included), turned upright by its EXIF orientation, with its ICC
// profile when that suits the result. Strict: a stream that is cut short or
// has corrupt entropy-coded data is refused, not padded. Refuses, before
// allocating the pixels, a picture whose decoded buffer would exceed
// max_bytes.
// Whether bytes start like a JPEG file (a start-of-image marker).
bool LooksLikeJPEG(std::string_view bytes);

Result<image::Picture> DecodeJPEG(std::string_view data,
                                  uint64_t max_bytes = image::kMaxDecodedBytes);

// Checks that a whole JPEG stream decodes, without keeping the pixels (a
// decode at 1/8 scale: every entropy-coded byte is still read). Fails exactly
// when DecodeJPEG with the same max_bytes would.
Status ValidateJPEG(std::string_view data,
                    uint64_t max_bytes = image::kMaxDecodedBytes);

// Baseline JPEG at quality (clamped to 1..100), 4:2:0, grey as one component;
// kRGBA colours are premultiplied by alpha and the alpha dropped, so fully
// transparent pixels come out black. Embeds the ICC profile when it suits the
// output. Refuses an empty picture and pictures wider or taller than the
// format allows (65500 pixels).
Result<std::string> EncodeJPEG(const image::Picture& picture, int64_t quality);

}  // namespace brevalo::basic::jpeg
