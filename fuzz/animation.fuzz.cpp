// Animated WebP and GIF read from arbitrary bytes, then written again as
// animated WebP, GIF and (small ones) AVIF: no crash, no leak; every output
// reads back with the canvas, and as many frames (WebP may join a frame
// identical to the one before into a longer one).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "backend/codecs/avif/avif.h"
#include "backend/codecs/gif/gif.h"
#include "backend/codecs/webp/webp_anim.h"
#include "fuzz_check.h"

namespace avif = brevalo::basic::avif;
namespace gif = brevalo::basic::gif;
namespace webp = brevalo::basic::webp;
using brevalo::image::Animation;

constexpr uint64_t kMaxBytes = 16 << 20;
// Written again only when small: encoding is the slow part.
constexpr uint64_t kMaxWrittenPixels = 64 * 64 * 8;

void CheckBack(const brevalo::Result<Animation>& back, const Animation& a,
               bool may_join) {
  FUZZ_CHECK(back.has_value());
  FUZZ_CHECK(back->width == a.width && back->height == a.height);
  FUZZ_CHECK(may_join ? back->frames.size() <= a.frames.size()
                      : back->frames.size() == a.frames.size());
  FUZZ_CHECK(!back->frames.empty());
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  brevalo::Result<Animation> read =
      gif::LooksLikeGIF(bytes) ? gif::DecodeGIFAnimation(bytes, kMaxBytes)
                               : webp::DecodeWebPAnimation(bytes, kMaxBytes);
  if (!read) {
    FUZZ_CHECK(!read.error().text().empty());
    return 0;
  }
  const Animation& a = *read;
  if (uint64_t(a.width) * uint64_t(a.height) * a.frames.size() >
      kMaxWrittenPixels) {
    return 0;
  }
  const int quality = int(size % 101);
  auto as_gif = gif::EncodeGIFAnimation(a, quality, {.effort = 10});
  FUZZ_CHECK(as_gif.has_value());
  CheckBack(gif::DecodeGIFAnimation(*as_gif), a, false);

  webp::WebpSettings fast;
  fast.method = 0;
  auto as_webp = webp::EncodeWebpAnimation(a, quality, size % 2 == 0, fast);
  FUZZ_CHECK(as_webp.has_value());
  CheckBack(webp::DecodeWebPAnimation(*as_webp), a, true);

  if (uint64_t(a.width) * uint64_t(a.height) * a.frames.size() <= 32 * 32 * 3) {
    auto as_avif = avif::EncodeAVIFSequence(a, quality, false, {.speed = 10});
    FUZZ_CHECK(as_avif.has_value());
    CheckBack(avif::DecodeAVIFAnimation(*as_avif), a, false);
  }
  return 0;
}
