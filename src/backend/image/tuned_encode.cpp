#include "backend/image/tuned_encode.h"

#include "backend/codecs/png/png.h"
#include "backend/codecs/png/png_lossless.h"
#include "backend/codecs/png/png_palette.h"
#include "backend/codecs/webp/webp.h"

namespace brevalo::image {

std::optional<Result<std::string>> EncodeTuned(const Picture& picture,
                                               const config::App& settings,
                                               std::string_view format,
                                               int64_t quality) {
  if (format == "png" && (settings.Lossless || quality >= 100)) {
    return basic::png::EncodeLosslessPNG(picture, settings.PngOption.Effort);
  }
  if (format == "png") {
    // A settings file from before these options holds zeros: the defaults.
    const imagetype::PngOption& o = settings.PngOption;
    basic::png::PaletteOptions options;
    options.quality = quality;
    options.dither = o.Dither;
    if (o.Bitdepth > 0) options.bitdepth = o.Bitdepth;
    if (o.Effort > 0) options.effort = o.Effort;
    return basic::png::EncodePalettePNG(picture, options);
  }
  if (format == "webp" && settings.Lossless) {
    return basic::webp::EncodeWebpLossless(picture, settings.WebpOption.Effort);
  }
  return std::nullopt;
}

}  // namespace brevalo::image
