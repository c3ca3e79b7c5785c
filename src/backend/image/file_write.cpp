// The outputs of one file: resized variants and the main output, on the
// built-in route (own resizers and encoders) or the engine route (vips).

#include <fmt/format.h>

#include <climits>
#include <cmath>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "backend/basic/avif/avif.h"
#include "backend/basic/jpeg/jpeg.h"
#include "backend/basic/png/png.h"
#include "backend/basic/webp/webp.h"
#include "backend/common/failure_code.h"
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

Status File::Write(const config::App& settings, const ClaimOutputs& claim) {
  Restored = false;
  auto source = OpenSource();
  if (!source) return Fail(source.error());
  const int fd = source->fd.get();
  if (!settings.LibvipsCmdPath.empty()) {
    return WriteWithEngine(settings, claim, fd);
  }

  // Decoding, resizing and encoding hold one core; the files are named and
  // written after the core and the decoded picture are given back, so a slow
  // disk or an earlier file of the run never keeps a core or a picture
  // waiting.
  const std::string ext = GetFileExt(settings);
  std::vector<Rendered> variants;
  Status rendered;
  std::optional<Result<std::string>> main_bytes;
  {
    WorkSlot slot;
    const bool given = Image.has_value();
    rendered = RenderVariants(settings, variants, fd);
    if (rendered) {
      auto picture_or = picture(fd);
      main_bytes =
          picture_or ? encToBuf(**picture_or, settings)
                     : Result<std::string>(std::unexpected(picture_or.error()));
    }
    if (!given) Image.reset();  // decoded here, from the source
  }
  OutputPlan plan;
  for (const Rendered& variant : variants) {
    plan.variants.push_back(variant.destination);
  }
  if (rendered) plan.main = Dest(settings, ext, "");
  Status written = PrepareOutputs(settings, claim, plan);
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
  variants.clear();

  auto fail = [&](const Error& error) {
    context->Error("无法调整图像尺寸 write:" + error.text());
    return Fail(error);
  };
  if (!*main_bytes) return fail(main_bytes->error());
  const int64_t encoded_size = static_cast<int64_t>((*main_bytes)->size());
  if (plan.plain && *plan.plain == *plan.main && encoded_size > Size) {
    // The keep-the-source rule drops this output: it never reaches the disk.
    main_bytes.reset();
    return CommitMain(settings, plan, std::nullopt, fd, encoded_size);
  }
  auto staged = StagedFile::Create(*plan.main, kOutputMode);
  if (!staged) return fail(staged.error());
  if (auto st = staged->Write(**main_bytes); !st) return fail(st.error());
  main_bytes.reset();
  return CommitMain(settings, plan, std::move(*staged), fd);
}

Status File::WriteWithEngine(const config::App& settings,
                             const ClaimOutputs& claim, int source) {
  // The engine driver bounds its own tool processes and stages every
  // output beside its destination.
  const std::string ext = GetFileExt(settings);
  std::vector<const config::Size*> entries;
  OutputPlan plan;
  for (const config::Size& size : settings.Sizes) {
    if ((size.Width <= 0 && size.Height <= 0) ||
        !KnownStrategy(size.Strategy)) {
      NotifyInvalidSize(*context, size);
      continue;
    }
    entries.push_back(&size);
    plan.variants.push_back(Dest(settings, ext, size.String()));
  }
  plan.main = Dest(settings, ext, "");
  if (auto st = PrepareOutputs(settings, claim, plan); !st) {
    context->Error("无法调整图像尺寸 libvips:" + st.error().text());
    return st;
  }
  for (size_t i = 0; i < entries.size(); ++i) {
    const config::Size& size = *entries[i];
    auto st = engine->Thumbnail(settings, Path, plan.variants[i], ext,
                                size.Width, size.Height, size.Strategy);
    if (!st) {
      context->Error("无法调整图像尺寸 libvips:" + st.error().text());
      return st;
    }
  }
  auto staged = engine->ConvertStaged(settings, Path, ext, *plan.main);
  if (!staged) {
    context->Error("无法调整图像尺寸 libvips dest:" + staged.error().text());
    return Fail(staged.error());
  }
  return CommitMain(settings, plan, std::move(*staged), source);
}

Status File::CommitMain(const config::App& settings, const OutputPlan& plan,
                        std::optional<StagedFile> staged, int source,
                        std::optional<int64_t> unwritten_size) {
  const std::string& dest = *plan.main;
  const std::string step = settings.LibvipsCmdPath.empty()
                               ? "无法调整图像尺寸 write:"
                               : "无法调整图像尺寸 libvips dest:";
  // The keep-the-source rule is decided before the output replaces
  // anything: a larger output never takes the plain name's place, not even
  // for a moment (in overwrite mode that place is the source itself).
  bool keep_source = false;
  if (staged && plan.plain) {
    auto size = staged->Size();
    keep_source = size && *size > Size;
  } else if (unwritten_size && plan.plain) {
    keep_source = *unwritten_size > Size;
  }
  const bool on_plain = keep_source && *plan.plain == dest;
  if (staged && !on_plain) {
    if (auto st = staged->Commit(); !st) {
      context->Error(step + st.error().text());
      return st;
    }
  }
  staged.reset();  // a larger output bound for the plain name is dropped
  if (keep_source) {
    context->Error("转换后文件大于原始文件：" + Name);
    context->Info("恢复原始文件");
    Restored = true;
    // In overwrite mode the plain name is the source: it is already there.
    if (CleanPath(*plan.plain) != CleanPath(Preview)) {
      if (auto copied = CopyFileAtomic(source, *plan.plain, kOutputMode);
          !copied) {
        context->Error((settings.OverwriteTarget ? "无法覆盖到临时目录，"
                                                 : "无法覆盖到输出目录，") +
                       copied.error().text());
      }
    }
  }
  ConvertedFile = CleanPath(dest);
  IsConverted = true;
  return {};
}

std::string File::Dest(const config::App& settings, const std::string& ext,
                       const std::string& label) const {
  return config::DestFor(settings, RelDir, Name, ext, label, Preview);
}

Status File::PrepareOutputs(const config::App& settings,
                            const ClaimOutputs& claim, OutputPlan& plan) const {
  if (plan.variants.empty() && !plan.main) return {};  // nothing to write
  if (plan.main && isSameExt(settings)) {
    // Where the source's bytes go back: the source itself in overwrite
    // mode, else the source's plain name in the file's output folder.
    const std::string plain =
        settings.OverwriteTarget
            ? CleanPath(Preview)
            : JoinPath({settings.OutDir, RelDir, Name + "." + Ext});
    plan.plain = CleanPath(plain) == CleanPath(*plan.main) ? *plan.main : plain;
  }
  if (claim) claim(plan);
  if (RelDir.empty() || settings.OverwriteTarget) return {};
  return MakeRelDir(RelDir, settings.OutDir);
}

Status File::AdjustSizes(const config::App& settings) {
  std::vector<Rendered> variants;
  Status rendered = RenderVariants(settings, variants, -1);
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

Status File::RenderVariants(const config::App& settings,
                            std::vector<Rendered>& out, int source) {
  if (settings.Sizes.empty()) return {};
  if (MimeType == "gif") {
    context->Info("【大小调整】忽略 gif 图像");
    return {};
  }
  auto picture_or = picture(source);
  if (!picture_or) return std::unexpected(picture_or.error());
  const Picture& image = **picture_or;

  for (const config::Size& size : settings.Sizes) {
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

    const std::string ext = GetFileExt(settings);
    auto bytes = encToBuf(variant, settings);
    if (!bytes) return std::unexpected(bytes.error());
    out.push_back({Dest(settings, ext, label), std::move(*bytes)});
  }
  return {};
}

Result<std::string> File::encToBuf(const Picture& picture,
                                   const config::App& settings) const {
  const std::string format = GetFileExt(settings);
  if (format == "jpg")
    return basic::jpeg::EncodeJPEG(picture, settings.Quality);
  if (format == "png") return basic::png::EncodePNG(picture, settings.Quality);
  if (format == "webp") {
    return basic::webp::EncodeWebp(picture, settings.Quality,
                                   settings.Lossless);
  }
  if (format == "avif") {
    return basic::avif::EncodeAVIF(picture, settings.Quality,
                                   settings.Lossless);
  }
  return Fail(
      Error(fmt::format("内置编码器不支持格式“{}”，请设置 vips 路径", format))
          .WithCode(std::string(code::kNeedsEngine)));
}

}  // namespace brevalo::image
