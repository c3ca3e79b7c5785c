// Save options of the external tool for JPEG XL outputs (zero values when
// default-constructed; Defaults() for a fresh installation).
#pragma once

#include <cstdint>
#include <string>

namespace brevalo::imagetype {

struct JxlOption {
  int64_t Q = 0;
  int64_t Tier = 0;
  double Distance = 0;
  int64_t Effort = 0;
  bool Lossless = false;
  std::string Keep;
  std::string Background;
  int64_t PageHeight = 0;
  std::string Profile;

  static JxlOption Defaults() {
    JxlOption o;
    o.Q = 75;
    o.Tier = 2;
    o.Distance = 2.0;
    o.Effort = 9;
    o.Keep = "none";
    return o;
  }
  friend bool operator==(const JxlOption&, const JxlOption&) = default;
};

}  // namespace brevalo::imagetype
