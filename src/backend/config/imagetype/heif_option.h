// Save options of the external tool for HEIF and AVIF outputs. Both formats
// share one record layout; only their defaults differ (zero values when
// default-constructed).
#pragma once

#include <cstdint>
#include <string>

namespace brevalo::imagetype {

struct HeifOption {
  int64_t Q = 0;
  int64_t Bitdepth = 0;
  bool Lossless = false;
  std::string Compression;
  int64_t Effort = 0;
  std::string SubsampleMode;
  std::string Encoder;
  std::string Keep;
  std::string Background;
  int64_t PageHeight = 0;
  std::string Profile;

  static HeifOption Defaults() {
    HeifOption o;
    o.Q = 40;
    o.Bitdepth = 8;
    o.Compression = "hevc";
    o.Effort = 4;
    o.SubsampleMode = "off";
    o.Encoder = "auto";
    o.Keep = "none";
    return o;
  }
  friend bool operator==(const HeifOption&, const HeifOption&) = default;
};

}  // namespace brevalo::imagetype
