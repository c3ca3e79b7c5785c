// Save options of the external tool for GIF outputs (zero values when
// default-constructed; Defaults() for a fresh installation).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace brevalo::imagetype {

struct GifOption {
  double Dither = 0;
  int64_t Effort = 0;
  int64_t Bitdepth = 0;
  double InterframeMaxerror = 0;  // key "interframe-maxerror"
  bool Reuse = false;
  double InterpaletteMaxerror = 0;  // key "interpalette-maxerror"
  bool Interlace = false;
  std::string Keep;
  std::optional<std::vector<double>> Background;  // JSON null when absent
  int64_t PageHeight = 0;                         // key "page-height"
  std::string Profile;

  static GifOption Defaults() {
    GifOption o;
    o.Dither = 1.0;
    o.Effort = 7;
    o.Bitdepth = 6;
    o.InterframeMaxerror = 32.0;
    o.Reuse = true;
    o.InterpaletteMaxerror = 32.0;
    o.Keep = "none";
    return o;
  }
  friend bool operator==(const GifOption&, const GifOption&) = default;
};

}  // namespace brevalo::imagetype
