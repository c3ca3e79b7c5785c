/*
 * Builds the jp2ksave argument list from the JPEG 2000 record and the tool's help text.
 */
#include <array>

#include "backend/libvips/imagesave/imagesave.h"

namespace brevalo::imagesave {

namespace {

using R = imagetype::Jp2kOption;

// Numbers are passed whatever their value, so both tile sizes go out even when left at 0, and Q
// accompanies "--lossless" when that is set, provided the help names them.
constexpr std::array<OptionRow<R>, 6> kOptions = {{
    Number("tile-width", &R::TileWidth),
    Number("tile-height", &R::TileHeight),
    Switch("lossless", &R::Lossless),
    Number("Q", &R::Q),
    Text("subsample-mode", &R::SubsampleMode),
    Text("keep", &R::Keep),
}};

}  // namespace

Jp2k::Jp2k(Env env)
    : Builder({"jp2ksave", "【转换】JPEG2000...",
               "【检查】jp2ksave optional 参数失败"},
              env) {}

std::vector<std::string> Jp2k::ConvertJp2kFormat(
    const config::App& settings, const std::string& source,
    const std::string& destination) {
  std::string help = Begin(settings.LibvipsCmdPath);
  return Compose<R>(help, source, destination, kOptions, settings.Jp2kOption);
}

}  // namespace brevalo::imagesave
