// Helpers for the ICC colour profiles that pictures carry from their source
// into every output.
#pragma once

#include <string_view>

#include "backend/picture/picture.h"

namespace brevalo::image {

// Whether profile is a well-formed ICC profile (header present, declared size
// equal to its length) that describes the colour space of an output with the
// given number of colour channels: "GRAY" for 1, "RGB " for 3. Pixels of any
// other kind (CMYK, Lab, ...) or a damaged profile give false: such a profile
// must not be embedded.
bool IccProfileFits(std::string_view profile, int colour_channels);

}  // namespace brevalo::image
