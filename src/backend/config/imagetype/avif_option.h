// Save options of the external tool for AVIF outputs: the HEIF layout with
// its own defaults (no compression or encoder named).
#pragma once

#include "backend/config/imagetype/heif_option.h"

namespace brevalo::imagetype {

struct AvifOption : HeifOption {
  static AvifOption Defaults() {
    AvifOption o;
    o.Q = 40;
    o.Bitdepth = 8;
    o.Effort = 4;
    o.SubsampleMode = "off";
    o.Keep = "none";
    return o;
  }
  friend bool operator==(const AvifOption&, const AvifOption&) = default;
};

}  // namespace brevalo::imagetype
