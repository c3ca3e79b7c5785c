// PNG decoding and encoding with libpng, and the lossy pre-pass.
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

Result<image::Picture> DecodePNG(std::string_view data,
                                 uint64_t max_bytes = image::kMaxDecodedBytes);

// Checks the start of a PNG stream: the signature and a whole, well-formed
// IHDR chunk whose picture, decoded to 8-bit samples with the
// fewest channels its colour type gives, fits in max_bytes. Damage further on
// (and a transparent colour's extra channel) is found only by decoding.
Status CheckPNGHeader(std::string_view head,
                      uint64_t max_bytes = image::kMaxDecodedBytes);

// The lossy pre-pass. The picture is drawn onto an 8-bit RGBA picture with
// premultiplied alpha; then, row by row, each channel value other than 0 and
// 255 is moved to the nearest value whose difference from the PNG Average
// predictor (the mean of the already-processed upper and left neighbours,
// 0 outside the picture) is a multiple of step, provided that value lies in
// 0..255 (otherwise it is kept). The rounding error is diffused onto the
// neighbours (Floyd-Steinberg). Step 0 (or less) changes nothing. Returns the
// premultiplied RGBA picture, with the source's ICC profile.
image::Picture LossyPrepass(const image::Picture& picture, int step);

// step = 20 - 20 * (quality / 100) (whole-number division). Step 0 (quality
// 100 and above) is EncodeLosslessPNG at the default effort: every sample
// kept. Otherwise the pre-pass, then a standard PNG encode at the default
// compression level: 8-bit truecolour, with an alpha channel only when some
// pixel is not opaque; the ICC profile is embedded when it is an RGB profile.
Result<std::string> EncodePNG(const image::Picture& picture, int64_t quality);

}  // namespace brevalo::basic::png
