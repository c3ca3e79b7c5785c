/*
 * Converts between format numbers and names through one array indexed by the enum value, so the
 * array and the enum must keep the same order.
 */
#include "backend/libvips/image_type.h"

#include <array>

namespace brevalo::libvips {

namespace {

constexpr std::array<std::string_view, 15> kNames = {
    "",     "gif", "jpeg", "jpg",    "png", "webp", "tiff", "avif",
    "heif", "jp2", "jxl",  "magick", "pdf", "svg",  "bmp",
};

constexpr int kLastWritable = static_cast<int>(ImageType::kJxl);

}  // namespace

std::string_view ImageTypeName(ImageType type) {
  int n = static_cast<int>(type);
  if (n < 1 || n >= static_cast<int>(kNames.size())) return "";
  return kNames[n];
}

std::optional<ImageType> WritableImageType(std::string_view name) {
  // Starting at 1 keeps an empty name from matching entry 0; stopping at 10 makes "pdf" give
  // nullopt.
  for (int n = 1; n <= kLastWritable; ++n) {
    if (kNames[n] == name) return static_cast<ImageType>(n);
  }
  return std::nullopt;
}

}  // namespace brevalo::libvips
