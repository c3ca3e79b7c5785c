// DecodeHEIF on arbitrary bytes: no crash, no leak, a consistent picture
// within the limit, and the container check agreeing with the decoder.
#include "backend/codecs/heif/heif.h"
#include "decoder_fuzz.h"

namespace heif = brevalo::basic::heif;
using brevalo::image::PixelLayout;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return FuzzDecoder(data, size, 64 << 20, heif::CheckHEIFHeader,
                     [](std::string_view bytes, uint64_t max_bytes) {
                       auto decoded = heif::DecodeHEIF(bytes, max_bytes);
                       if (decoded) {
                         FUZZ_CHECK(decoded->layout == PixelLayout::kRGB ||
                                    decoded->layout == PixelLayout::kRGBA);
                       }
                       return decoded;
                     });
}
