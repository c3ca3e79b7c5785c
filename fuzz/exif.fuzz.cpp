// The EXIF orientation reader on arbitrary APP1 payloads: never reads
// outside the payload, always answers an orientation from 1 to 8.
#include "backend/codecs/jpeg/exif.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int orientation = brevalo::basic::jpeg::ExifOrientation(
      std::string_view(reinterpret_cast<const char*>(data), size));
  FUZZ_CHECK(orientation >= 1 && orientation <= 8);
  return 0;
}
