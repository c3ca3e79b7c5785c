// TIFF decoding with libtiff.
//
// Every function is self-contained and thread-safe: each call opens its own
// handle with its own error handler, so libtiff's failures are returned as
// an Error ("TIFF: cause") and never printed.
#pragma once

#include <cstdint>
#include <string_view>

#include "backend/picture/picture.h"
#include "base/error.h"

namespace brevalo::basic::tiff {

// Whether bytes start like a TIFF file (classic or BigTIFF, either byte
// order).
bool LooksLikeTIFF(std::string_view bytes);

// Decodes the first page of a TIFF file through libtiff's RGBA reader (any
// sample layout, bit depth, colour space and compression it supports) to
// kRGB, or kRGBA when the page has alpha, turned upright by its Orientation
// tag. The page's ICC profile is kept. Refuses, before reading any pixel, a
// page whose decoded buffer would exceed max_bytes, and files that are cut
// short or damaged.
Result<image::Picture> DecodeTIFF(std::string_view data,
                                  uint64_t max_bytes = image::kMaxDecodedBytes);

// Reads the first page's directory and checks it as DecodeTIFF does:
// refuses what is no TIFF, a directory libtiff cannot read or cannot turn
// into RGBA, and a page whose decoded buffer would exceed max_bytes.
// Damage inside the pixel data is found only by decoding.
Status CheckTIFFHeader(std::string_view data,
                       uint64_t max_bytes = image::kMaxDecodedBytes);

}  // namespace brevalo::basic::tiff
