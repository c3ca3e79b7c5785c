#include "backend/codecs/png/png_palette.h"

#include <libimagequant.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "backend/codecs/png/png_lossless.h"

// libgomp's, declared here: not every compiler ships omp.h.
extern "C" void omp_set_num_threads(int threads);

namespace brevalo::basic::png {
namespace {

using image::Picture;
using image::PixelLayout;

std::vector<uint8_t> StraightRgba(const Picture& p) {
  if (p.layout == PixelLayout::kRGBA) return p.pixels;
  const size_t n = size_t(p.width) * size_t(p.height);
  std::vector<uint8_t> out(n * 4);
  for (size_t i = 0; i < n; ++i) {
    if (p.layout == PixelLayout::kGray) {
      out[i * 4] = out[i * 4 + 1] = out[i * 4 + 2] = p.pixels[i];
    } else {
      std::memcpy(&out[i * 4], &p.pixels[i * 3], 3);
    }
    out[i * 4 + 3] = 255;
  }
  return out;
}

// The picture remapped to libimagequant's palette, as RGBA; empty when it
// fails.
Picture Quantised(const Picture& p, const PaletteOptions& o) {
  // libimagequant splits its work with OpenMP over every core, whose
  // threads spin while they wait: with several files converted at once that
  // costs far more than it saves. One thread each, set for this thread only.
  omp_set_num_threads(1);
  Picture out;
  std::vector<uint8_t> rgba = StraightRgba(p);
  liq_attr* attr = liq_attr_create();
  if (attr == nullptr) return out;
  liq_set_max_colors(attr, 1 << std::clamp<int64_t>(o.bitdepth, 1, 8));
  liq_set_quality(attr, 0, int(std::clamp<int64_t>(o.quality, 1, 100)));
  // Effort 1..10 onto libimagequant's speed 10..1 (its default 4 at our 7).
  liq_set_speed(attr, int(11 - std::clamp<int64_t>(o.effort, 1, 10)));
  liq_image* image =
      liq_image_create_rgba(attr, rgba.data(), p.width, p.height, 0);
  liq_result* result = nullptr;
  if (image != nullptr && liq_image_quantize(image, attr, &result) == LIQ_OK) {
    liq_set_dithering_level(result, float(std::clamp(o.dither, 0.0, 1.0)));
    std::vector<uint8_t> indices(size_t(p.width) * size_t(p.height));
    if (liq_write_remapped_image(result, image, indices.data(),
                                 indices.size()) == LIQ_OK) {
      const liq_palette* palette = liq_get_palette(result);
      out.width = p.width;
      out.height = p.height;
      out.layout = PixelLayout::kRGBA;
      out.icc_profile = p.icc_profile;
      out.pixels.resize(indices.size() * 4);
      for (size_t i = 0; i < indices.size(); ++i) {
        const liq_color c = palette->entries[indices[i]];
        uint8_t* px = &out.pixels[i * 4];
        px[0] = c.r;
        px[1] = c.g;
        px[2] = c.b;
        px[3] = c.a;
      }
    }
    liq_result_destroy(result);
  }
  if (image != nullptr) liq_image_destroy(image);
  liq_attr_destroy(attr);
  return out;
}

}  // namespace

Result<std::string> EncodePalettePNG(const Picture& picture,
                                     const PaletteOptions& options) {
  if (picture.width <= 0 || picture.height <= 0) {
    return Fail("PNG: cannot encode an empty picture");
  }
  if (picture.pixels.size() != picture.stride() * size_t(picture.height)) {
    return Fail("PNG: the picture's pixel buffer does not match its size");
  }
  auto lossless = EncodeLosslessPNG(picture, options.effort);
  if (!lossless) return lossless;
  const Picture quantised = Quantised(picture, options);
  if (quantised.pixels.empty()) return lossless;  // nothing better to offer
  auto palette = EncodeLosslessPNG(quantised, options.effort);
  if (!palette || palette->size() >= lossless->size()) return lossless;
  return palette;
}

}  // namespace brevalo::basic::png
