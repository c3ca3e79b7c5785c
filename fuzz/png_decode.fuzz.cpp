// DecodePNG on arbitrary bytes: no crash, no leak, a consistent picture.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "backend/codecs/png/png.h"
#include "fuzz_check.h"

namespace png = brevalo::basic::png;

// The shift is done in int, where 64 << 20 gives 67108864 (64 MiB) and does not overflow.
constexpr uint64_t kMaxBytes = 64 << 20;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto decoded = png::DecodePNG(
      std::string_view(reinterpret_cast<const char*>(data), size), kMaxBytes);
  if (!decoded) {
    // Refusing the input is a valid outcome, but the error must then carry a text.
    FUZZ_CHECK(!decoded.error().text().empty());
    return 0;
  }
  FUZZ_CHECK(decoded->width > 0 && decoded->height > 0);
  FUZZ_CHECK(decoded->pixels.size() ==
             decoded->stride() * size_t(decoded->height));
  return 0;
}
