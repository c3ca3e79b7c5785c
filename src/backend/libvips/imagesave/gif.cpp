#include <array>

#include "backend/libvips/imagesave/imagesave.h"

namespace brevalo::imagesave {

namespace {

using R = imagetype::GifOption;

constexpr std::array<OptionRow<R>, 8> kOptions = {{
    Real("dither", &R::Dither),
    Number("bitdepth", &R::Bitdepth),
    Number("effort", &R::Effort),
    Real("interframe-maxerror", &R::InterframeMaxerror),
    Real("interpalette-maxerror", &R::InterpaletteMaxerror),
    Switch("reuse", &R::Reuse),
    Switch("interlace", &R::Interlace),
    Text("keep", &R::Keep),
}};

}  // namespace

Gif::Gif(Env env)
    : Builder(
          {"gifsave", "【转换】GIF...", "【检查】gifsave optional 参数失败"},
          env) {}

std::vector<std::string> Gif::ConvertGifFormat(const config::App& settings,
                                               const std::string& source,
                                               const std::string& destination) {
  std::string help = Begin(settings.LibvipsCmdPath);
  // All frames of an animated source; a still JPEG or PNG has no "n" load
  // option and the tool would refuse the suffix.
  std::string source_arg = source;
  if (HasPages(settings.LibvipsCmdPath, source)) source_arg += kAllPages;
  return Compose<R>(help, std::move(source_arg), destination, kOptions,
                    settings.GifOption);
}

}  // namespace brevalo::imagesave
