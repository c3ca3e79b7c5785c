// DecodeJXL on arbitrary bytes: no crash, no leak, a consistent picture
// within the limit, and the header check agreeing with the decoder.
#include "backend/codecs/jxl/jxl.h"
#include "decoder_fuzz.h"

namespace jxl = brevalo::basic::jxl;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return FuzzDecoder(data, size, 64 << 20, jxl::CheckJXLHeader, jxl::DecodeJXL);
}
