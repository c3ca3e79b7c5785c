// The pre-pass, the encoders and the image operations on small pictures made
// from arbitrary bytes. Every encoder must succeed and its output must decode
// back to the same size; every operation must give the size it promises.
//
// Input: width-1, height-1 (each mod 64), layout, quality, step, target
// width-1, target height-1, flags (bit 0: attach an ICC profile), then pixel
// bytes (repeated to fill the picture).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "backend/codecs/jpeg/jpeg.h"
#include "backend/codecs/png/png.h"
#include "backend/codecs/png/png_lossless.h"
#include "backend/codecs/webp/webp.h"
#include "backend/image/resize.h"
#include "backend/image/smartcrop.h"
#include "fuzz_check.h"

namespace {

using brevalo::image::Picture;
using brevalo::image::PixelLayout;
namespace img = brevalo::image;

constexpr size_t kHeader = 8;

void CheckDecodes(const brevalo::Result<Picture>& decoded, const Picture& p) {
  FUZZ_CHECK(decoded.has_value());
  FUZZ_CHECK(decoded->width == p.width && decoded->height == p.height);
}

// Every pixel as straight RGBA.
std::vector<uint8_t> Rgba(const Picture& p) {
  std::vector<uint8_t> out;
  const int bpp = brevalo::image::BytesPerPixel(p.layout);
  for (size_t i = 0; i < p.pixels.size(); i += size_t(bpp)) {
    const uint8_t* s = p.pixels.data() + i;
    if (bpp == 1) {
      out.insert(out.end(), {s[0], s[0], s[0], 255});
    } else {
      out.insert(out.end(), {s[0], s[1], s[2], bpp == 4 ? s[3] : uint8_t(255)});
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kHeader + 1) return 0;
  Picture p;
  p.width = data[0] % 64 + 1;
  p.height = data[1] % 64 + 1;
  p.layout = data[2] % 3 == 0   ? PixelLayout::kGray
             : data[2] % 3 == 1 ? PixelLayout::kRGB
                                : PixelLayout::kRGBA;
  const int quality = data[3] % 111 - 5;  // also outside 0..100
  const int step = data[4] % 25;
  const int target_w = data[5] % 96 + 1, target_h = data[6] % 96 + 1;
  if (data[7] & 1) {
    // The smallest profile our helpers accept: a header and no tags.
    std::string icc(132, '\0');
    icc[3] = char(132);
    icc.replace(16, 4, p.layout == PixelLayout::kGray ? "GRAY" : "RGB ");
    icc.replace(36, 4, "acsp");
    p.icc_profile = icc;
  }
  p.pixels.resize(p.stride() * size_t(p.height));
  for (size_t i = 0; i < p.pixels.size(); ++i) {
    p.pixels[i] = data[kHeader + i % (size - kHeader)];
  }

  // The lossless writer keeps every sample, whatever the layout, profile
  // and effort.
  auto exact = brevalo::basic::png::EncodeLosslessPNG(p, step % 11);
  FUZZ_CHECK(exact.has_value());
  auto back = brevalo::basic::png::DecodePNG(*exact);
  CheckDecodes(back, p);
  FUZZ_CHECK(Rgba(*back) == Rgba(p));

  auto png = brevalo::basic::png::EncodePNG(p, quality);
  FUZZ_CHECK(png.has_value());
  CheckDecodes(brevalo::basic::png::DecodePNG(*png), p);
  auto jpeg = brevalo::basic::jpeg::EncodeJPEG(p, quality);
  FUZZ_CHECK(jpeg.has_value());
  CheckDecodes(brevalo::basic::jpeg::DecodeJPEG(*jpeg), p);
  FUZZ_CHECK(brevalo::basic::jpeg::ValidateJPEG(*jpeg).has_value());
  auto webp = brevalo::basic::webp::EncodeWebp(p, quality, data[7] & 2);
  FUZZ_CHECK(webp.has_value());
  CheckDecodes(brevalo::basic::webp::DecodeWebP(*webp), p);

  Picture resampled = img::Resample(p, target_w, target_h);
  FUZZ_CHECK(resampled.width == target_w && resampled.height == target_h);
  Picture filled = img::Fill(p, target_w, target_h);
  FUZZ_CHECK(filled.width == target_w && filled.height == target_h);
  Picture fitted = img::Fit(p, target_w, target_h);
  FUZZ_CHECK(fitted.width <= std::max(target_w, 1) &&
             fitted.height <= std::max(target_h, 1));
  FUZZ_CHECK(fitted.width <= p.width && fitted.height <= p.height);
  FUZZ_CHECK(fitted.pixels.size() == fitted.stride() * size_t(fitted.height));
  auto rect = img::SmartCrop(p, target_w, target_h);
  FUZZ_CHECK(rect.has_value());
  FUZZ_CHECK(rect->x >= 0 && rect->y >= 0 && rect->width >= 1 &&
             rect->height >= 1 && rect->x + rect->width <= p.width &&
             rect->y + rect->height <= p.height);
  Picture cut = img::CutOut(p, *rect);
  FUZZ_CHECK(cut.width == rect->width && cut.height == rect->height);
  return 0;
}
