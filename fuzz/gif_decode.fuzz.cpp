// The GIF reader on arbitrary bytes: no crash, no leak; the first frame as
// every decoder gives a picture, and the whole animation whole frames of
// the canvas within the limit.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "backend/codecs/gif/gif.h"
#include "decoder_fuzz.h"

namespace gif = brevalo::basic::gif;

constexpr uint64_t kMaxBytes = 64 << 20;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzDecoder(
      data, size, kMaxBytes,
      [](std::string_view b, uint64_t m) { return gif::CheckGIFHeader(b, m); },
      [](std::string_view b, uint64_t m) { return gif::DecodeGIF(b, m); });
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto animation = gif::DecodeGIFAnimation(bytes, kMaxBytes);
  if (!animation) {
    FUZZ_CHECK(!animation.error().text().empty());
    return 0;
  }
  FUZZ_CHECK(!animation->frames.empty());
  FUZZ_CHECK(animation->loop_count >= 0);
  uint64_t total = 0;
  for (const auto& frame : animation->frames) {
    FUZZ_CHECK(frame.picture.width == animation->width &&
               frame.picture.height == animation->height);
    FUZZ_CHECK(frame.picture.pixels.size() ==
               size_t(animation->width) * size_t(animation->height) * 4);
    FUZZ_CHECK(frame.delay_ms >= 20);
    total += frame.picture.pixels.size();
  }
  FUZZ_CHECK(total <= kMaxBytes);
  // Frames are counted by their headers; a damaged one after the first
  // whole frame ends the decoding, so fewer may decode than were counted.
  FUZZ_CHECK(animation->frames.size() == 1 || gif::IsAnimatedGIF(bytes));
  return 0;
}
