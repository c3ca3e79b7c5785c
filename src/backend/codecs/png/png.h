// PNG decoding with libpng, and the encoder the built-in route calls.
//
// Every function is self-contained and thread-safe; libpng failures are caught
// inside and returned as an Error, never printed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "backend/picture/picture.h"
#include "base/error.h"

namespace brevalo::basic::png {

// Decodes a PNG stream to 8-bit kGray (grey without transparency), kRGB
// (truecolour or palette without transparency) or kRGBA (everything with an
// alpha channel or a transparent colour; grey is expanded), with its ICC
// profile. 16-bit samples are scaled to 8 bits. Refuses, before allocating the
// pixels, a picture whose decoded buffer would exceed max_bytes, and streams
// that are cut short or damaged.
// Whether bytes start like a PNG file (its eight-byte signature).
bool LooksLikePNG(std::string_view bytes);

// Whether a PNG is an APNG: an "acTL" chunk before its first "IDAT" (the
// chunks walked by their lengths; nothing is decoded). The decoder reads
// only an APNG's default picture.
bool IsAPNG(std::string_view data);

Result<image::Picture> DecodePNG(std::string_view data,
                                 uint64_t max_bytes = image::kMaxDecodedBytes);

// Checks the start of a PNG stream: the signature and a whole, well-formed
// IHDR chunk whose picture, decoded to 8-bit samples with the
// fewest channels its colour type gives, fits in max_bytes. Damage further on
// (and a transparent colour's extra channel) is found only by decoding.
Status CheckPNGHeader(std::string_view head,
                      uint64_t max_bytes = image::kMaxDecodedBytes);

// Quality 100 and above: EncodeLosslessPNG at the default effort, every
// sample kept. Below: EncodePalettePNG at that quality with the default
// dithering, depth and effort (never larger than the lossless file).
Result<std::string> EncodePNG(const image::Picture& picture, int64_t quality);

}  // namespace brevalo::basic::png
