#include "backend/libvips/imagesave/imagesave.h"

namespace brevalo::imagesave {

Avif::Avif(Env env)
    : Builder(
          {"heifsave", "【转换】Avif...", "【检查】Avifsave optional 参数失败"},
          env) {}

// The HEIF sequence over the AVIF record; the tool picks AV1 from the
// destination's ".avif" ending.
std::vector<std::string> Avif::ConvertAvifFormat(
    const config::App& settings, const std::string& source,
    const std::string& destination) {
  std::string help = Begin(settings.LibvipsCmdPath);
  const imagetype::HeifOption& record = settings.AvifOption;
  return Compose<imagetype::HeifOption>(help, source, destination,
                                        HeifOptionTable(), record);
}

}  // namespace brevalo::imagesave
