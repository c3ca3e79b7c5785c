/*
 * Builds the webpsave argument list, first probing the source for pages so that an animation keeps
 * its frames.
 */
#include <array>

#include "backend/libvips/imagesave/imagesave.h"

namespace brevalo::imagesave {

namespace {

using R = imagetype::WebpOption;

// "lossless" is also found inside "near-lossless", so either name in the help lets the lossless
// row apply.
constexpr std::array<OptionRow<R>, 12> kOptions = {{
    Number("Q", &R::Q),
    Switch("lossless", &R::Lossless),
    Text("preset", &R::Preset),
    Switch("smart-subsample", &R::SmartSubsample),
    Switch("near-lossless", &R::NearLossless),
    Number("alpha-q", &R::AlphaQ),
    Switch("min-size", &R::MinSize),
    Number("kmin", &R::Kmin),
    Number("kmax", &R::Kmax),
    Number("effort", &R::Effort),
    Switch("mixed", &R::Mixed),
    Text("keep", &R::Keep),
}};

}  // namespace

Webp::Webp(Env env)
    : Builder(
          {"webpsave", "【转换】WebP...", "【检查】webpsave optional 参数失败"},
          env) {}

std::vector<std::string> Webp::ConvertWebpFormat(
    const config::App& settings, const std::string& source,
    const std::string& destination) {
  std::string help = Begin(settings.LibvipsCmdPath);
  std::string source_arg = source;
  // The probe looks at the source, whatever its format, so an animated GIF is also read whole:
  // "a.gif" becomes "a.gif[n=-1]".
  if (IsAnimatedWebp(settings.LibvipsCmdPath, source)) source_arg += kAllPages;
  return Compose<R>(help, std::move(source_arg), destination, kOptions,
                    settings.WebpOption);
}

}  // namespace brevalo::imagesave
