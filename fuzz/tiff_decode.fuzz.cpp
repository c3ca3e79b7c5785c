// DecodeTIFF on arbitrary bytes: no crash, no leak, a consistent picture
// within the limit, and the header check agreeing with the decoder.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "backend/basic/tiff/tiff.h"
#include "fuzz_check.h"

namespace tiff = brevalo::basic::tiff;

constexpr uint64_t kMaxBytes = 64 << 20;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const bool header_ok = bool(tiff::CheckTIFFHeader(bytes, kMaxBytes));
  auto decoded = tiff::DecodeTIFF(bytes, kMaxBytes);
  if (!decoded) {
    FUZZ_CHECK(!decoded.error().text().empty());
    return 0;
  }
  FUZZ_CHECK(header_ok);
  FUZZ_CHECK(decoded->width > 0 && decoded->height > 0);
  FUZZ_CHECK(decoded->pixels.size() ==
             decoded->stride() * size_t(decoded->height));
  FUZZ_CHECK(decoded->pixels.size() <= kMaxBytes);
  return 0;
}
