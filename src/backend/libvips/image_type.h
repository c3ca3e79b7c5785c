// The image type table: format numbers 1 to 14 and their names. Types 1 to
// 10 are the targets the external tool writes (each has an argument
// builder); 11 to 14 are known names without a builder.
//
// The table is a constant; every function may be called from any thread.
#pragma once

#include <optional>
#include <string_view>

namespace brevalo::libvips {

enum class ImageType : int {
  kGif = 1,
  kJpeg = 2,
  kJpg = 3,
  kPng = 4,
  kWebp = 5,
  kTiff = 6,
  kAvif = 7,
  kHeif = 8,
  kJp2 = 9,
  kJxl = 10,
  kMagick = 11,
  kPdf = 12,
  kSvg = 13,
  kBmp = 14,
};

// The format's name ("gif", "jpeg", ...), or "" for a number outside 1..14.
std::string_view ImageTypeName(ImageType type);

// The writable type (1 to 10) whose name is exactly name (case counts).
std::optional<ImageType> WritableImageType(std::string_view name);

}  // namespace brevalo::libvips
