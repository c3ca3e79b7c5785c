// AVIF encoding with libavif.
//
// Every function is self-contained and thread-safe; libavif failures are
// returned as an Error ("AVIF: cause"), never printed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "backend/picture/picture.h"
#include "base/error.h"

namespace brevalo::basic::avif {

// Which AV1 encoder libavif drives, how fast, and on how many threads.
struct Tuning {
  std::string_view codec = "aom";  // "aom", "rav1e" or "svt"
  int speed = 6;                   // 0 (slowest) .. 10 (fastest)
  // One thread: a run already encodes one file per core.
  int threads = 1;
};

// The built-in route's choice: libaom at speed 6. Speeds 7 to 9 are faster
// but make up to a tenth more bytes on pictures of screen size; speed 6
// stays under half the time of libheif's own settings at no more bytes
// (bench/avif_tuning.cpp, figures in bench/README.md). SVT-AV1 refuses odd
// widths in 4:2:0 and pictures under 64 pixels a side.
constexpr Tuning kDefaultTuning{};

// What an AVIF carries beside its picture: EXIF as a TIFF stream, XMP as
// its packet; empty text: none.
struct Extras {
  std::string_view exif;
  std::string_view xmp;
};

// One still AVIF picture, 8 bits. Lossy: 4:2:0 YUV with one quantizer from
// quality (clamped to 0..100; 100 is the finest, 0 the coarsest step).
// Lossless: 4:4:4 with the identity matrix, every sample kept. kGray is
// expanded to RGB; kRGBA keeps its alpha (lossless, straight). An RGB ICC
// profile is embedded, and `extras` as the container's "Exif" and "mime"
// (XMP) items. Refuses an empty picture and an encoder that is not built in.
Result<std::string> EncodeAVIF(const image::Picture& picture, int64_t quality,
                               bool lossless,
                               const Tuning& tuning = kDefaultTuning,
                               const Extras& extras = {});

}  // namespace brevalo::basic::avif
