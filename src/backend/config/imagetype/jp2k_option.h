// Save options of the external tool for JPEG 2000 outputs (zero values when
// default-constructed; Defaults() for a fresh installation).
#pragma once

#include <cstdint>
#include <string>

namespace brevalo::imagetype {

struct Jp2kOption {
  int64_t TileWidth = 0;
  int64_t TileHeight = 0;
  bool Lossless = false;
  int64_t Q = 0;
  std::string SubsampleMode;
  std::string Keep;
  std::string Background;
  int64_t PageHeight = 0;
  std::string Profile;

  static Jp2kOption Defaults() {
    Jp2kOption o;
    o.TileWidth = 256;
    o.TileHeight = 256;
    o.Q = 75;
    o.SubsampleMode = "off";
    o.Keep = "none";
    return o;
  }
  friend bool operator==(const Jp2kOption&, const Jp2kOption&) = default;
};

}  // namespace brevalo::imagetype
