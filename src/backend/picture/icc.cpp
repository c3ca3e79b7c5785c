#include "backend/picture/icc.h"

#include <cstdint>

namespace brevalo::image {
namespace {

// An ICC profile starts with a 128-byte header and a 4-byte tag count.
constexpr size_t kMinProfileSize = 132;

uint32_t BigEndian32(std::string_view bytes, size_t at) {
  auto b = [&](size_t i) { return uint32_t(uint8_t(bytes[at + i])); };
  return b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
}

}  // namespace

bool IccProfileFits(std::string_view profile, int colour_channels) {
  if (profile.size() < kMinProfileSize) return false;
  if (BigEndian32(profile, 0) != profile.size()) return false;
  if (profile.substr(36, 4) != "acsp") return false;
  std::string_view space = profile.substr(16, 4);
  if (colour_channels == 1) return space == "GRAY";
  if (colour_channels == 3) return space == "RGB ";
  return false;
}

}  // namespace brevalo::image
