/*
 * Builds the heifsave argument list for HEIF output and holds the option table that the AVIF
 * builder walks too.
 */
#include <array>

#include "backend/libvips/imagesave/imagesave.h"

namespace brevalo::imagesave {

namespace {

using R = imagetype::HeifOption;

// The array size must equal the number of rows: a spare entry would hold a null member pointer,
// which AppendOptions would dereference.
constexpr std::array<OptionRow<R>, 8> kOptions = {{
    Number("Q", &R::Q),
    Number("bitdepth", &R::Bitdepth),
    Switch("lossless", &R::Lossless),
    Text("compression", &R::Compression),
    Number("effort", &R::Effort),
    Text("subsample-mode", &R::SubsampleMode),
    Text("encoder", &R::Encoder),
    Text("keep", &R::Keep),
}};

}  // namespace

// The span stays valid because the array has static storage; a changed row affects AVIF and HEIF
// alike.
std::span<const OptionRow<R>> HeifOptionTable() { return kOptions; }

Heif::Heif(Env env)
    : Builder(
          {"heifsave", "【转换】HEIF...", "【检查】heifsave optional 参数失败"},
          env) {}

std::vector<std::string> Heif::ConvertHeifFormat(
    const config::App& settings, const std::string& source,
    const std::string& destination) {
  std::string help = Begin(settings.LibvipsCmdPath);
  return Compose<R>(help, source, destination, kOptions, settings.HeifOption);
}

}  // namespace brevalo::imagesave
