#include "backend/config/settings.h"

#include <fmt/format.h>

namespace brevalo::config {

std::string Rect::String() const { return fmt::format("{}x{}", Width, Height); }

}  // namespace brevalo::config
