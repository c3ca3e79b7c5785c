// The outputs of one file: resized variants and the main output, on the
// built-in route (own resizers and encoders) or the engine route (vips).

#include <fmt/format.h>

#include <climits>
#include <cmath>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "backend/basic/jpeg/jpeg.h"
#include "backend/basic/png/png.h"
#include "backend/basic/webp/webp.h"
#include "backend/common/file.h"
#include "backend/common/path.h"
#include "backend/image/file.h"
#include "backend/image/rel_dir.h"
#include "backend/image/resize.h"
#include "backend/image/smartcrop.h"
#include "backend/image/work_slots.h"
#include "backend/libvips/libvips.h"

namespace brevalo::image {
namespace {

bool KnownStrategy(int64_t strategy) {
  return strategy == config::kFill || strategy == config::kFit ||
         strategy == config::kSmartCrop;
}

void NotifyInvalidSize(shell::ShellContext& ctx, const config::Size& size) {
  ctx.Emit("notify",
           {{"msg", "无效的图像尺寸：" + size.String()}, {"type", "warn"}});
}

std::string Label(const Picture& picture) {
  return fmt::format("{}x{}", picture.width, picture.height);
}

// The pixels a variant of width x height would hold, refused beyond what a
// decoder would accept, so that a mistyped size cannot exhaust memory.
Status CheckVariantSize(int64_t width, int64_t height) {
  if (width > INT_MAX || height > INT_MAX ||
      uint64_t(width) * uint64_t(height) * 4 > kMaxDecodedBytes) {
    return Fail(fmt::format("图像尺寸过大：{}x{}", width, height));
  }
  return {};
}

}  // namespace

Status File::Write(config::Config& config, const ClaimOutputs& claim) {
  const std::string ext = GetFileExt(config);
  if (!config.Settings()->LibvipsCmdPath.empty()) {
    // The engine driver bounds its own tool processes and stages every
    // output beside its destination.
    const auto settings = config.Settings();
    std::vector<const config::Size*> entries;
    OutputPlan plan;
    for (const config::Size& size : settings->Sizes) {
      if ((size.Width <= 0 && size.Height <= 0) ||
          !KnownStrategy(size.Strategy)) {
        NotifyInvalidSize(*context, size);
        continue;
      }
      entries.push_back(&size);
      plan.variants.push_back(Dest(config, ext, size.String()));
    }
    plan.main = Dest(config, ext, "");
    if (auto st = PrepareOutputs(config, claim, plan); !st) {
      context->Error("无法调整图像尺寸 libvips:" + st.error().text());
      return st;
    }
    for (size_t i = 0; i < entries.size(); ++i) {
      const config::Size& size = *entries[i];
      auto st = engine->GeneImageThumbnail(
          Path, plan.variants[i], ext, size.Width, size.Height, size.Strategy);
      if (!st) {
        context->Error("无法调整图像尺寸 libvips:" + st.error().text());
        return st;
      }
    }
    return WriteMain(config, ext, *plan.main, std::nullopt);
  }

  // Decoding, resizing and encoding hold one core; the files are named and
  // written after the core and the decoded picture are given back, so a slow
  // disk or an earlier file of the run never keeps a core or a picture
  // waiting.
  std::vector<Rendered> variants;
  Status rendered;
  std::optional<Result<std::string>> main_bytes;
  {
    WorkSlot slot;
    rendered = RenderVariants(config, variants);
    if (rendered && config.Settings()->LibvipsCmdPath.empty()) {
      auto source = picture();
      main_bytes = source
                       ? encToBuf(**source, *config.Settings())
                       : Result<std::string>(std::unexpected(source.error()));
    }
    if (!Data.empty()) ReleasePicture();  // decoded again if ever needed
  }
  OutputPlan plan;
  for (const Rendered& variant : variants) {
    plan.variants.push_back(variant.destination);
  }
  if (rendered) plan.main = Dest(config, ext, "");
  Status written = PrepareOutputs(config, claim, plan);
  if (written) {
    for (size_t i = 0; i < variants.size(); ++i) {
      variants[i].destination = plan.variants[i];
    }
    written = WriteRendered(variants);
  }
  if (!written || !rendered) {
    const Error& error = written ? rendered.error() : written.error();
    context->Error("无法调整图像尺寸:" + error.text());
    return std::unexpected(error);
  }
  return WriteMain(config, ext, *plan.main, std::move(main_bytes));
}

Status File::WriteMain(config::Config& config, const std::string& ext,
                       const std::string& dest,
                       std::optional<Result<std::string>> bytes) {
  if (!config.Settings()->LibvipsCmdPath.empty()) {
    auto st = engine->ConvertFileToTargetFormat(Path, ext, dest);
    if (!st) {
      context->Error("无法调整图像尺寸 libvips dest:" + st.error().text());
      return st;
    }
  } else {
    if (!bytes) {
      // The engine path was cleared since the variants were made.
      WorkSlot slot;
      auto source = picture();
      bytes = source ? encToBuf(**source, *config.Settings())
                     : Result<std::string>(std::unexpected(source.error()));
    }
    if (!*bytes) {
      context->Error("无法调整图像尺寸 write:" + bytes->error().text());
      return std::unexpected(bytes->error());
    }
    if (auto st = WriteFileAtomic(dest, **bytes, kOutputMode); !st) {
      context->Error("无法调整图像尺寸 write:" + st.error().text());
      return st;
    }
  }
  ConvertedFile = CleanPath(dest);
  IsConverted = true;
  return {};
}

std::string File::Dest(config::Config& config, const std::string& ext,
                       const std::string& label) const {
  return config.GetDestUnder(RelDir, Name, ext, label, Preview);
}

Status File::PrepareOutputs(config::Config& config, const ClaimOutputs& claim,
                            OutputPlan& plan) const {
  if (plan.variants.empty() && !plan.main) return {};  // nothing to write
  if (claim) claim(plan);
  const auto settings = config.Settings();
  if (RelDir.empty() || settings->OverwriteTarget) return {};
  return MakeRelDir(RelDir, settings->OutDir);
}

Status File::AdjustSizes(config::Config& config) {
  std::vector<Rendered> variants;
  Status rendered = RenderVariants(config, variants);
  if (auto st = WriteRendered(variants); !st) return st;
  return rendered;
}

Status File::WriteRendered(const std::vector<Rendered>& outputs) {
  for (const Rendered& out : outputs) {
    if (auto st = WriteFileAtomic(out.destination, out.bytes, kOutputMode);
        !st) {
      return st;
    }
  }
  return {};
}

Status File::RenderVariants(config::Config& config,
                            std::vector<Rendered>& out) {
  const auto settings = config.Settings();
  if (settings->Sizes.empty()) return {};
  if (MimeType == "gif") {
    context->Info("【大小调整】忽略 gif 图像");
    return {};
  }
  auto source = picture();
  if (!source) return std::unexpected(source.error());
  const Picture& image = **source;

  for (const config::Size& size : settings->Sizes) {
    int64_t width = size.Width;
    int64_t height = size.Height;
    if (width <= 0 || height <= 0) {
      const double ratio = double(image.width) / double(image.height);
      if (width > 0) {
        height = std::max<int64_t>(1, int64_t(double(width) / ratio));
      } else if (height > 0) {
        width = std::max<int64_t>(1, int64_t(double(height) * ratio));
      } else {
        NotifyInvalidSize(*context, size);
        continue;
      }
    }
    if (!KnownStrategy(size.Strategy)) {
      NotifyInvalidSize(*context, size);
      continue;
    }

    Picture variant;
    std::string label;
    switch (size.Strategy) {
      case config::kFill: {
        if (auto st = CheckVariantSize(width, height); !st) return st;
        variant = Fill(image, int(width), int(height));
        label = fmt::format("{}x{}", width, height);
        break;
      }
      case config::kFit: {
        // Fit never enlarges, so the box may be clamped to what fits in int.
        variant = Fit(image, int(std::min<int64_t>(width, INT_MAX)),
                      int(std::min<int64_t>(height, INT_MAX)));
        label = Label(variant);
        break;
      }
      default: {  // config::kSmartCrop
        if (auto st = CheckVariantSize(width, height); !st) return st;
        auto rect = SmartCrop(image, int(width), int(height));
        if (!rect) return std::unexpected(rect.error());
        variant = Resample(CutOut(image, *rect), int(width), int(height));
        label = Label(variant);
        break;
      }
    }

    const std::string ext = GetFileExt(config);
    auto bytes = encToBuf(variant, *settings);
    if (!bytes) return std::unexpected(bytes.error());
    out.push_back({Dest(config, ext, label), std::move(*bytes)});
  }
  return {};
}

Result<std::string> File::encToBuf(const Picture& picture,
                                   const config::App& settings) const {
  std::string format = settings.Target;
  if (format == "originType") {
    format = std::string(OutputExtension(MimeType).value_or(""));
  }
  if (format == "jpg")
    return basic::jpeg::EncodeJPEG(picture, settings.Quality);
  if (format == "png") return basic::png::EncodePNG(picture, settings.Quality);
  if (format == "webp") {
    return basic::webp::EncodeWebp(picture, settings.Quality,
                                   settings.Lossless);
  }
  return Fail(
      fmt::format("内置编码器不支持格式“{}”，请设置 vips 路径", format));
}

}  // namespace brevalo::image
