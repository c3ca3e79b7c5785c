// Lossy PNG: the picture quantised to a palette with libimagequant, then
// written by the lossless writer, and never larger than the lossless file.
//
// Self-contained and thread-safe.
#pragma once

#include <cstdint>
#include <string>

#include "backend/picture/picture.h"
#include "base/error.h"

namespace brevalo::basic::png {

struct PaletteOptions {
  int64_t quality = 80;  // 1..100: libimagequant's target quality
  double dither = 1.0;   // 0 (none) .. 1 (full Floyd-Steinberg)
  int64_t bitdepth = 8;  // 1..8: at most 2^bitdepth colours
  int64_t effort = 7;    // the PNG option's effort: search speed and deflate
};

// The picture with at most 2^bitdepth colours (alpha included) chosen for
// the quality, dithered as asked, as the smallest PNG the lossless writer
// makes of it at the effort; or the lossless PNG of the picture itself when
// that is no larger. Values outside their ranges count as the nearest end.
// Refuses an empty picture or a buffer that does not match its size.
Result<std::string> EncodePalettePNG(const image::Picture& picture,
                                     const PaletteOptions& options);

}  // namespace brevalo::basic::png
