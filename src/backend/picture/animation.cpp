#include "backend/picture/animation.h"

#include <fmt/format.h>

namespace brevalo::image {

Status CheckAnimationSize(std::string_view format, uint64_t width,
                          uint64_t height, uint64_t frames,
                          uint64_t max_bytes) {
  // Each factor is below 2^32 for every format read, so the products of two
  // fit; the third is checked by division.
  const uint64_t frame_bytes = width * height * 4;
  if (frame_bytes > max_bytes ||
      (frame_bytes > 0 && frames > max_bytes / frame_bytes)) {
    return Fail(TooLarge(fmt::format(
        "{}: animation too large: {} frames of {}x{} would need more than the "
        "limit of {} bytes decoded",
        format, frames, width, height, max_bytes)));
  }
  return {};
}

}  // namespace brevalo::image
