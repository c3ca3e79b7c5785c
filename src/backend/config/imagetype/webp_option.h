// Save options of the external tool for WebP outputs (zero values when
// default-constructed; Defaults() for a fresh installation).
#pragma once

#include <cstdint>
#include <string>

namespace brevalo::imagetype {

struct WebpOption {
  int64_t Q = 0;
  int64_t AlphaQ = 0;
  bool Lossless = false;
  bool NearLossless = false;
  bool SmartSubsample = false;
  std::string Preset;
  int64_t Effort = 0;
  bool MinSize = false;
  bool Mixed = false;
  int64_t Kmin = 0;
  int64_t Kmax = 0;
  std::string Keep;
  std::string Background;
  int64_t PageHeight = 0;
  std::string Profile;

  static WebpOption Defaults() {
    WebpOption o;
    o.Q = 80;
    o.AlphaQ = 100;
    o.SmartSubsample = true;
    o.Effort = 4;
    o.MinSize = true;
    o.Mixed = true;
    o.Keep = "none";
    return o;
  }
  friend bool operator==(const WebpOption&, const WebpOption&) = default;
};

}  // namespace brevalo::imagetype
