// HEIF encoding with libheif: HEVC (x265) or AV1 (libaom) in the HEIF
// container.
//
// Every function is self-contained and thread-safe; libheif failures are
// returned as an Error ("HEIF: cause"), never printed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "backend/picture/picture.h"
#include "base/error.h"

namespace brevalo::basic::heif {

enum class Coding { kHevc, kAv1 };

struct HeifSettings {
  Coding coding = Coding::kHevc;
  // Bits per sample of the coded picture: 8, or 10 (9 to 10) or 12 (11 and
  // more); the 8-bit pixels are converted up.
  int depth = 8;
  // Lossy chroma at half the resolution both ways (4:2:0); false keeps it
  // whole (4:4:4).
  bool subsample_chroma = false;
  // Every sample kept: 4:4:4, 8 bits, RGB coded as is.
  bool lossless = false;
  // AV1 only: libaom's effort, 0 (fastest) to 9 (slowest); HEVC keeps
  // libheif's own preset.
  int effort = 4;
};

// What a HEIF carries beside its picture: EXIF as a TIFF stream, XMP as
// its packet; empty text: none.
struct HeifExtras {
  std::string_view exif;
  std::string_view xmp;
};

// One still HEIF picture at quality 0 to 100 (clamped), or lossless. kGray
// is expanded to RGB; kRGBA keeps its alpha (straight). An RGB ICC profile
// is embedded; without one the colours are signalled as sRGB. AV1 is
// encoded on one thread, HEVC on x265's own pool. Refuses an empty picture
// and a coding with no encoder built into libheif.
Result<std::string> EncodeHEIF(const image::Picture& picture, int64_t quality,
                               const HeifSettings& settings,
                               const HeifExtras& extras = {});

}  // namespace brevalo::basic::heif
