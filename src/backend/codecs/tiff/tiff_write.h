// TIFF encoding with libtiff.
//
// Every function is self-contained and thread-safe: each call opens its own
// handle with its own error handler, so libtiff's failures are returned as
// an Error ("TIFF: cause") and never printed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "backend/picture/picture.h"
#include "base/error.h"

namespace brevalo::basic::tiff {

struct TiffSettings {
  // "none" (or empty), "lzw", "deflate", "zstd", "packbits", "jpeg" or
  // "webp"; the libtiff of the machine must have the codec.
  std::string_view compression = "none";
  // "none" (or empty), "horizontal" or "float" (taken as "none": the
  // samples are integers); for lzw, deflate and zstd only.
  std::string_view predictor = "none";
  // Tiles of this size (each rounded up to a multiple of 16) instead of
  // strips.
  bool tile = false;
  int tile_width = 256;
  int tile_height = 256;
  // Bits per sample of a grey picture: 1, 2, 4 or 8 (others count as 8);
  // colour is always 8.
  int bitdepth = 8;
  // Grey stored with 0 as white.
  bool miniswhite = false;
  // 64-bit offsets.
  bool bigtiff = false;
  // deflate's and zstd's level; 0 keeps libtiff's default.
  int level = 0;
  // webp without loss.
  bool lossless = false;
  // Resolution in pixels per millimetre, as the engine takes it, written
  // per inch for "inch" and per centimetre otherwise ("cm", empty); none
  // unless both are above 0.
  std::string_view resunit;
  double xres = 0;
  double yres = 0;
};

// One page: kGray as grey (as RGB for webp, which codes nothing else), kRGB
// and kRGBA as RGB (alpha unassociated).
// `quality` (0..100, clamped) is the jpeg and webp compressions'. An ICC
// profile that fits the channels is embedded. Refuses an empty picture and a
// compression libtiff here cannot write.
Result<std::string> EncodeTIFF(const image::Picture& picture, int64_t quality,
                               const TiffSettings& settings);

}  // namespace brevalo::basic::tiff
