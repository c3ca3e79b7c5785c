/*
 * Picks a built-in encoder from format, lossless mode and quality, and returns nullopt to leave
 * the choice to the caller. The lossless PNG test comes first, so the palette branch only sees
 * quality below 100.
 */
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
  // A settings file from before these options holds zeros: the defaults.
  const imagetype::PngOption& png = settings.PngOption;
  const int64_t png_effort = png.Effort > 0 ? png.Effort : 7;
  if (format == "png" && (settings.Lossless || quality >= 100)) {
    return basic::png::EncodeLosslessPNG(picture, png_effort);
  }
  if (format == "png") {
    basic::png::PaletteOptions options;
    options.quality = quality;
    options.dither = png.Dither;
    // Zero leaves the bit depth PaletteOptions starts with.
    if (png.Bitdepth > 0) options.bitdepth = png.Bitdepth;
    options.effort = png_effort;
    return basic::png::EncodePalettePNG(picture, options);
  }
  // Quality plays no part here: WebP at 100 without lossless mode still falls through to nullopt,
  // unlike PNG.
  if (format == "webp" && settings.Lossless) {
    return basic::webp::EncodeWebpLossless(picture, settings.WebpOption.Effort);
  }
  return std::nullopt;
}

}  // namespace brevalo::image
