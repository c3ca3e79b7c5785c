// JPEG XL encoding with libjxl: from pixels, and from a JPEG's own
// coefficients without loss.
//
// Every function is self-contained and thread-safe (one thread each: a run
// already encodes one file per core); libjxl failures are returned as an
// Error ("JPEG XL: cause"), though libjxl may also print its own reason on
// standard error.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "backend/picture/picture.h"
#include "base/error.h"

namespace brevalo::basic::jxl {

struct JxlSettings {
  // libjxl's effort, 1 (fastest) to 9 (smallest); clamped.
  int effort = 7;
  // How much decoding speed is favoured over size, 0 to 4; clamped.
  int decoding_tier = 0;
  // Every sample kept (modular mode, the colours as stored).
  bool lossless = false;
};

// The butteraugli distance libjxl aims at for a quality of 0 to 100 (clamped),
// as cjxl maps it: 0.1 at 100, 1.0 at 90, 6.4 at 30, steeper below.
float DistanceOfQuality(int64_t quality);

// One still JPEG XL codestream. kGray stays grey, kRGBA keeps its alpha
// (straight); lossy at DistanceOfQuality(quality), or lossless. An ICC
// profile that fits the channels is embedded; without one the colours are
// signalled as sRGB. Refuses an empty picture.
Result<std::string> EncodeJXL(const image::Picture& picture, int64_t quality,
                              const JxlSettings& settings);

// A JPEG stream recompressed without loss: its DCT coefficients coded again,
// so the decoded pixels are those of the JPEG. Only the picture and its
// colour profile are carried (no reconstruction data, no metadata).
// `orientation` (1..8) is how the stored picture is to be turned to stand
// upright. Refuses what libjxl cannot take as a JPEG (arithmetic coding,
// damage).
Result<std::string> RecompressJPEG(std::string_view jpeg, int orientation,
                                   const JxlSettings& settings);

}  // namespace brevalo::basic::jxl
