// JPEG XL decoding with libjxl.
//
// Every function is self-contained and thread-safe; libjxl failures are
// returned as an Error ("JPEG XL: cause"), never printed.
#pragma once

#include <cstdint>
#include <string_view>

#include "backend/picture/picture.h"
#include "base/error.h"

namespace brevalo::basic::jxl {

// Whether bytes start like a JPEG XL file (a bare codestream or the
// container's signature box).
bool LooksLikeJXL(std::string_view bytes);

// Decodes the first frame of a JPEG XL file (animations: the first frame
// as shown) to 8 bits: kGray (grey without alpha), kRGB, or kRGBA (any
// alpha; grey is expanded), turned upright by its orientation. The ICC
// profile of the decoded pixels is kept unless they are plain sRGB (or
// grey with the sRGB curve), which needs none. Refuses, before decoding any
// pixel, a picture whose decoded buffer would exceed max_bytes, and files
// that are cut short or damaged.
Result<image::Picture> DecodeJXL(std::string_view data,
                                 uint64_t max_bytes = image::kMaxDecodedBytes);

// Reads the start of a JPEG XL file up to its basic information (size,
// channels) and checks it as DecodeJXL does: refuses what is no JPEG XL, a
// file cut short before that information, and a picture whose decoded
// buffer would exceed max_bytes. Damage further on is found only by
// decoding.
Status CheckJXLHeader(std::string_view data,
                      uint64_t max_bytes = image::kMaxDecodedBytes);

}  // namespace brevalo::basic::jxl
