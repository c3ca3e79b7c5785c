// DecodeJPEG and ValidateJPEG on arbitrary bytes: no crash, no leak, and the
// two always agree on whether the stream is acceptable.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "backend/codecs/jpeg/jpeg.h"
#include "fuzz_check.h"

namespace jpeg = brevalo::basic::jpeg;

// Keeps single inputs well inside libFuzzer's memory limit.
constexpr uint64_t kMaxBytes = 64 << 20;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto decoded = jpeg::DecodeJPEG(bytes, kMaxBytes);
  auto validated = jpeg::ValidateJPEG(bytes, kMaxBytes);
  FUZZ_CHECK(decoded.has_value() == validated.has_value());
  if (!decoded) {
    FUZZ_CHECK(!decoded.error().text().empty());
    FUZZ_CHECK(validated.error() == decoded.error());
    return 0;
  }
  FUZZ_CHECK(decoded->width > 0 && decoded->height > 0);
  FUZZ_CHECK(decoded->pixels.size() ==
             decoded->stride() * size_t(decoded->height));
  return 0;
}
