// Save options of the external tool for PNG outputs (zero values when
// default-constructed; Defaults() for a fresh installation).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace brevalo::imagetype {

struct PngOption {
  int64_t Compression = 0;
  bool Interlace = false;
  std::string Filter;
  bool Palette = false;
  int64_t Q = 0;
  double Dither = 0;
  int64_t Bitdepth = 0;
  int64_t Effort = 0;
  std::string Keep;
  std::optional<std::vector<double>> Background;  // JSON null when absent
  int64_t PageHeight = 0;                         // key "page-height"
  std::string Profile;

  static PngOption Defaults() {
    PngOption o;
    o.Compression = 9;
    o.Filter = "none";
    o.Palette = true;
    o.Q = 75;
    o.Dither = 1.0;
    o.Bitdepth = 8;
    o.Effort = 7;
    o.Keep = "none";
    return o;
  }
  friend bool operator==(const PngOption&, const PngOption&) = default;
};

}  // namespace brevalo::imagetype
