/*
 * Builds the upright picture by walking the output pixels row by row and copying each from the
 * stored position SourceOf computes, so every output pixel is written exactly once and sample
 * values are unchanged.
 */
#include "backend/picture/orientation.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace brevalo::image {
namespace {

// Where the output pixel (x, y) of an oriented picture is taken from in the
// stored w x h picture.
struct SourceOf {
  int orientation, w, h;
  std::pair<int, int> operator()(int x, int y) const {
    switch (orientation) {
      case 2:
        return {w - 1 - x, y};
      case 3:
        return {w - 1 - x, h - 1 - y};
      case 4:
        return {x, h - 1 - y};
      case 5:
        return {y, x};
      case 6:
        // Example: a stored 3 x 2 picture becomes 2 x 3; output (0, 0) comes from stored (0, 1),
        // the bottom-left pixel, and output (1, 0) from stored (0, 0).
        return {y, h - 1 - x};
      case 7:
        return {w - 1 - y, h - 1 - x};
      case 8:
        return {w - 1 - y, x};
      default:
        return {x, y};
    }
  }
};

}  // namespace

Picture Orient(Picture picture, int orientation) {
  if (orientation < 2 || orientation > 8) return picture;
  // Values 5 to 8 exchange the axes, so width and height trade places while the byte count stays
  // equal.
  const bool swaps = orientation >= 5;
  Picture out;
  out.width = swaps ? picture.height : picture.width;
  out.height = swaps ? picture.width : picture.height;
  out.layout = picture.layout;
  out.icc_profile = std::move(picture.icc_profile);
  out.pixels.resize(picture.pixels.size());
  const int bpp = BytesPerPixel(picture.layout);
  const SourceOf source{orientation, picture.width, picture.height};
  for (int y = 0; y < out.height; ++y) {
    uint8_t* dst = out.row(y);
    for (int x = 0; x < out.width; ++x) {
      auto [sx, sy] = source(x, y);
      std::memcpy(dst + size_t(x) * bpp, picture.row(sy) + size_t(sx) * bpp,
                  bpp);
    }
  }
  return out;
}

}  // namespace brevalo::image
