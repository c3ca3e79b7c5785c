// The settings decoder on arbitrary text (conf.json and SetConfig): no
// crash, and whatever decodes encodes to a text that decodes to the same
// record again.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "backend/config/settings_schema.h"
#include "fuzz_check.h"

namespace json = brevalo::json;
using brevalo::config::App;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  App record;
  bool is_object = false;
  auto decoded = json::Decode(text, record, &is_object);
  if (!decoded) FUZZ_CHECK(!decoded.error().text().empty());
  if (!is_object) return 0;
  auto encoded = json::Encode(record);
  if (!encoded) return 0;  // a value that cannot be written (not finite)
  App again;
  FUZZ_CHECK(json::Decode(*encoded, again).has_value());
  auto reencoded = json::Encode(again);
  FUZZ_CHECK(reencoded && *reencoded == *encoded);
  return 0;
}
