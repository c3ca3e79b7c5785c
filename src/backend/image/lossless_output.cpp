// Lossless mode's own outputs: a JPEG written again from its coefficients,
// and the rule that an output never grows past its source.

#include <fmt/format.h>

#include "backend/codecs/jpeg/lossless.h"
#include "backend/codecs/jxl/jxl_write.h"
#include "backend/codecs/meta/metadata.h"
#include "backend/formats/built_in_settings.h"
#include "backend/image/file.h"

namespace brevalo::image {

namespace meta = basic::meta;

bool File::FromCoefficients(const config::App& settings) const {
  if (OutputExtension(Type) != "jpg") return false;
  const std::string target = GetFileExt(settings);
  if (target == "jxl") return settings.Lossless || settings.JxlOption.Lossless;
  return settings.Lossless && target == "jpg";
}

Result<std::string> File::LosslessJpeg(const config::App& settings,
                                       int source) {
  auto bytes = SourceBytes(source);
  if (!bytes) return Fail(bytes.error());
  auto optimised = basic::jpeg::OptimiseJPEG(*bytes, /*turn_upright=*/true);
  if (!optimised) return Fail(optimised.error());
  const int orientation = optimised->orientation;
  if (GetFileExt(settings) == "jxl") {
    // The codestream says how a picture left as stored stands; it holds no
    // metadata.
    return basic::jxl::RecompressJPEG(
        optimised->bytes, optimised->turned ? 1 : orientation,
        formats::JxlSettingsOf(settings.JxlOption, true));
  }
  if (orientation != 1 && !optimised->turned) {
    const std::string text = fmt::format(
        "{}.{}: its size is not a whole number of JPEG blocks, so it cannot "
        "be turned upright without loss; it keeps its orientation tag",
        Name, Ext);
    context->Warning(text);
    context->Emit("notify", {{"msg", text}, {"type", "warn"}});
  }
  const meta::Choice choice =
      meta::ParseChoice(settings.Metadata).value_or(meta::Choice::kNone);
  meta::Blocks blocks;
  if (choice != meta::Choice::kNone) {
    meta::SourceBlocks read =
        meta::ReadBlocks(*bytes, choice, optimised->turned);
    if (!read.damage.empty()) {
      context->Warning(
          fmt::format("metadata of {}: {}; left out", Name, read.damage));
    }
    blocks = std::move(read.blocks);
  }
  // A picture left as stored keeps the tag that shows it upright, whatever
  // else the metadata choice drops.
  if (blocks.exif.empty() && orientation != 1 && !optimised->turned) {
    blocks.exif = basic::jpeg::OrientationOnlyExif(orientation);
  }
  if (blocks.empty()) return std::move(optimised->bytes);
  return meta::Embed(optimised->bytes, blocks);
}

void File::NoLargerThanSource(Result<std::string>& encoded,
                              const config::App& settings, int source) {
  if (!encoded || OutputExtension(Type) != GetFileExt(settings) ||
      !MayRestore(settings)) {
    return;
  }
  // 16-bit PNG samples are decoded to 8 bits: only the source's own bytes
  // keep them.
  const bool deeper = GetFileExt(settings) == "png";
  if (int64_t(encoded->size()) <= Size && !deeper) return;
  auto bytes = SourceBytes(source);
  if (!bytes) return;  // the larger output stands; nothing is lost
  constexpr size_t kBitDepthAt = 24;  // in IHDR, after the signature
  if (int64_t(encoded->size()) <= Size &&
      (bytes->size() <= kBitDepthAt || uint8_t((*bytes)[kBitDepthAt]) != 16)) {
    return;
  }
  std::string kept = std::move(*bytes);
  if (meta::ParseChoice(settings.Metadata) == meta::Choice::kNoLocation) {
    std::string damage;
    auto cleaned = meta::RemoveLocation(kept, &damage);
    if (!cleaned) {
      encoded = Fail(cleaned.error());
      return;
    }
    if (!damage.empty()) {
      context->Warning(
          fmt::format("metadata of {}: {}; left out", Name, damage));
    }
    kept = std::move(*cleaned);
  }
  if (int64_t(encoded->size()) > Size) {
    context->Error("转换后文件大于原始文件：" + Name);
  } else {
    context->Warning(fmt::format(
        "{}.{}: 16-bit samples would lose their low bits; the source is kept",
        Name, Ext));
  }
  context->Info("恢复原始文件");
  Restored = true;
  encoded = std::move(kept);
}

}  // namespace brevalo::image
