/*
 * Builds the pngsave argument list from the PNG record and the tool's help text.
 */
#include <array>

#include "backend/libvips/imagesave/imagesave.h"

namespace brevalo::imagesave {

namespace {

using R = imagetype::PngOption;

// Compression is an integer here, though text in the HEIF and TIFF tables. Palette false only
// drops "--palette": Q, dither and bitdepth are still passed if the help names them.
constexpr std::array<OptionRow<R>, 9> kOptions = {{
    Number("compression", &R::Compression),
    Switch("interlace", &R::Interlace),
    Text("filter", &R::Filter),
    Switch("palette", &R::Palette),
    Number("Q", &R::Q),
    Real("dither", &R::Dither),
    Number("bitdepth", &R::Bitdepth),
    Number("effort", &R::Effort),
    Text("keep", &R::Keep),
}};

}  // namespace

Png::Png(Env env)
    : Builder(
          {"pngsave", "【转换】PNG...", "【检查】pngsave optional 参数失败"},
          env) {}

std::vector<std::string> Png::ConvertPngFormat(const config::App& settings,
                                               const std::string& source,
                                               const std::string& destination) {
  std::string help = Begin(settings.LibvipsCmdPath);
  return Compose<R>(help, source, destination, kOptions, settings.PngOption);
}

}  // namespace brevalo::imagesave
