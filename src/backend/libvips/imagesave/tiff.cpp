/*
 * Builds the tiffsave argument list from the TIFF record, the longest of the option tables.
 */
#include <array>

#include "backend/libvips/imagesave/imagesave.h"

namespace brevalo::imagesave {

namespace {

using R = imagetype::TiffOption;

// Names are matched as substrings, so "tile" also applies when the help has only "tile-width", and
// "depth" when it has only "bitdepth". The resolutions use six decimals, so an xres of 1 becomes
// "1.000000". Tile sizes are passed even when Tile is false, which merely omits "--tile".
constexpr std::array<OptionRow<R>, 21> kOptions = {{
    Text("compression", &R::Compression),
    Number("Q", &R::Q),
    Text("predictor", &R::Predictor),
    Switch("tile", &R::Tile),
    Number("tile-width", &R::TileWidth),
    Number("tile-height", &R::TileHeight),
    Switch("pyramid", &R::Pyramid),
    Switch("miniswhite", &R::Miniswhite),
    Number("bitdepth", &R::Bitdepth),
    Text("resunit", &R::Resunit),
    Real6("xres", &R::Xres),
    Real6("yres", &R::Yres),
    Switch("bigtiff", &R::Bigtiff),
    Switch("properties", &R::Properties),
    Text("region-shrink", &R::RegionShrink),
    Number("level", &R::Level),
    Switch("lossless", &R::Lossless),
    Text("depth", &R::Depth),
    Switch("subifd", &R::Subifd),
    Switch("premultiply", &R::Premultiply),
    Text("keep", &R::Keep),
}};

}  // namespace

Tiff::Tiff(Env env)
    : Builder(
          {"tiffsave", "【转换】TIFF...", "【检查】tiffsave optional 参数失败"},
          env) {}

std::vector<std::string> Tiff::ConvertTiffFormat(
    const config::App& settings, const std::string& source,
    const std::string& destination) {
  std::string help = Begin(settings.LibvipsCmdPath);
  return Compose<R>(help, source, destination, kOptions, settings.TiffOption);
}

}  // namespace brevalo::imagesave
