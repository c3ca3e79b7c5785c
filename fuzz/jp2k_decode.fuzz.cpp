// DecodeJP2 on arbitrary bytes: no crash, no leak, a consistent picture
// within the limit, and the header check agreeing with the decoder.
#include "backend/codecs/jp2k/jp2k.h"
#include "decoder_fuzz.h"

namespace jp2k = brevalo::basic::jp2k;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return FuzzDecoder(data, size, 64 << 20, jp2k::CheckJP2Header,
                     jp2k::DecodeJP2);
}
