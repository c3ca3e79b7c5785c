/*
 * Builds the jpegsave argument list from the JPEG record, for both the "jpeg" and "jpg" types.
 */
#include <array>

#include "backend/libvips/imagesave/imagesave.h"

namespace brevalo::imagesave {

namespace {

using R = imagetype::JpgOption;

// There is no keep row, so the list built here never contains "--keep"; it can only come from the
// metadata options added afterwards.
constexpr std::array<OptionRow<R>, 7> kOptions = {{
    Number("Q", &R::Q),
    Number("quant-table", &R::QuantTable),
    Switch("interlace", &R::Interlace),
    Switch("optimize-coding", &R::OptimizeCoding),
    Switch("trellis-quant", &R::TrellisQuant),
    Switch("overshoot-deringing", &R::OvershootDeringing),
    Switch("optimize-scans", &R::OptimizeScans),
}};

}  // namespace

Jpg::Jpg(Env env)
    : Builder(
          {"jpegsave", "【转换】JPEG...", "【检查】jpegsave optional 参数失败"},
          env) {}

std::vector<std::string> Jpg::ConvertJpgFormat(const config::App& settings,
                                               const std::string& source,
                                               const std::string& destination) {
  std::string help = Begin(settings.LibvipsCmdPath);
  // R is given explicitly because it cannot be deduced from an array where Compose expects a span.
  return Compose<R>(help, source, destination, kOptions, settings.JpgOption);
}

}  // namespace brevalo::imagesave
