/*
 * Builds the jxlsave argument list from the JPEG XL record, passing only options the tool's help
 * names.
 */
#include <array>

#include "backend/libvips/imagesave/imagesave.h"

namespace brevalo::imagesave {

namespace {

using R = imagetype::JxlOption;

// Distance and Q are independent rows: with 1.5 and 75, a help text naming both yields
// "--distance" with 1.5 and "--Q" with 75, in table order.
constexpr std::array<OptionRow<R>, 6> kOptions = {{
    Number("tier", &R::Tier),
    Real("distance", &R::Distance),
    Number("effort", &R::Effort),
    Switch("lossless", &R::Lossless),
    Number("Q", &R::Q),
    Text("keep", &R::Keep),
}};

}  // namespace

Jxl::Jxl(Env env)
    : Builder({"jxlsave", "【转换】JPEG-XL...",
               "【检查】jxlsave optional 参数失败"},
              env) {}

std::vector<std::string> Jxl::ConvertJxlFormat(const config::App& settings,
                                               const std::string& source,
                                               const std::string& destination) {
  std::string help = Begin(settings.LibvipsCmdPath);
  return Compose<R>(help, source, destination, kOptions, settings.JxlOption);
}

}  // namespace brevalo::imagesave
