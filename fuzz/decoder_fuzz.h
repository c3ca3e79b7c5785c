// The invariants every decoder target checks on arbitrary bytes: a failure
// says why, and whatever decodes passed the header check first and is a
// whole picture within the limit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "backend/picture/picture.h"
#include "fuzz_check.h"

// check(bytes, max_bytes) -> Status; decode(bytes, max_bytes) ->
// Result<Picture>.
template <typename Check, typename Decode>
int FuzzDecoder(const uint8_t* data, size_t size, uint64_t max_bytes,
                Check check, Decode decode) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const bool header_ok = bool(check(bytes, max_bytes));
  auto decoded = decode(bytes, max_bytes);
  if (!decoded) {
    FUZZ_CHECK(!decoded.error().text().empty());
    return 0;
  }
  FUZZ_CHECK(header_ok);
  FUZZ_CHECK(decoded->width > 0 && decoded->height > 0);
  FUZZ_CHECK(decoded->pixels.size() ==
             decoded->stride() * size_t(decoded->height));
  FUZZ_CHECK(decoded->pixels.size() <= max_bytes);
  return 0;
}
