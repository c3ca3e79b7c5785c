#include "backend/image/tuned_encode.h"

#include "backend/codecs/png/png.h"
#include "backend/codecs/png/png_lossless.h"
#include "backend/codecs/webp/webp.h"

namespace brevalo::image {

std::optional<Result<std::string>> EncodeTuned(const Picture& picture,
                                               const config::App& settings,
                                               std::string_view format,
                                               int64_t quality) {
  if (format == "png" && (settings.Lossless || quality >= 100)) {
    return basic::png::EncodeLosslessPNG(picture, settings.PngOption.Effort);
  }
  if (format == "webp" && settings.Lossless) {
    return basic::webp::EncodeWebpLossless(picture, settings.WebpOption.Effort);
  }
  return std::nullopt;
}

}  // namespace brevalo::image
