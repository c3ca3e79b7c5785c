// Save options of the external tool for JPEG outputs. A plain value record:
// default-constructed it holds zero values (what a settings file without the
// key decodes to); Defaults() gives the values of a fresh installation.
#pragma once

#include <cstdint>
#include <string>

namespace brevalo::imagetype {

struct JpgOption {
  int64_t Q = 0;
  bool Interlace = false;
  bool OptimizeCoding = false;
  bool TrellisQuant = false;
  bool OvershootDeringing = false;
  bool OptimizeScans = false;
  int64_t QuantTable = 0;
  int64_t RestartInterval = 0;
  std::string SubsampleMode;
  std::string Keep;
  std::string Background;
  int64_t PageHeight = 0;
  std::string Profile;

  static JpgOption Defaults() {
    JpgOption o;
    o.Q = 75;
    o.OptimizeCoding = true;
    o.QuantTable = 3;
    o.RestartInterval = 16;
    o.SubsampleMode = "off";
    o.Keep = "none";
    return o;
  }
  friend bool operator==(const JpgOption&, const JpgOption&) = default;
};

}  // namespace brevalo::imagetype
