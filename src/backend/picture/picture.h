// A decoded picture: 8-bit samples, rows packed top to bottom, no padding.
//
// Layouts: kGray (1 byte a pixel), kRGB (3), kRGBA (4, straight, i.e. not
// premultiplied, alpha). The ICC profile of the source, when it had one, is
// carried along so that every output can embed it again.
//
// A plain value; moving it is cheap, copying copies the pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"

namespace brevalo::image {

enum class PixelLayout { kGray, kRGB, kRGBA };

constexpr int BytesPerPixel(PixelLayout layout) {
  return layout == PixelLayout::kGray ? 1 : layout == PixelLayout::kRGB ? 3 : 4;
}

// Decoders refuse a picture whose pixel buffer would exceed this many bytes.
constexpr uint64_t kMaxDecodedBytes = uint64_t{1} << 30;

// The code of a codec's failure for a picture larger than it handles (more
// than its limit of decoded bytes, or beyond what the format can hold); the
// text names the size and the limit.
inline constexpr std::string_view kTooLargeCode = "tooLarge";
inline Error TooLarge(std::string text) {
  return Error(std::move(text)).WithCode(std::string(kTooLargeCode));
}

struct Picture {
  int width = 0;
  int height = 0;
  PixelLayout layout = PixelLayout::kRGB;
  std::vector<uint8_t> pixels;  // width * height * BytesPerPixel(layout)
  std::string icc_profile;      // empty when the source carried none

  size_t stride() const { return size_t(width) * BytesPerPixel(layout); }
  const uint8_t* row(int y) const { return pixels.data() + y * stride(); }
  uint8_t* row(int y) { return pixels.data() + y * stride(); }
};

}  // namespace brevalo::image
