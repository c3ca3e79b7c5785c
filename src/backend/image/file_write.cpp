// The outputs of one file: resized variants and the main output, on the
// built-in route (own resizers and encoders) or the engine route (vips).

#include <fcntl.h>
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "backend/codecs/meta/metadata.h"
#include "backend/codecs/png/png.h"
#include "backend/common/failure_code.h"
#include "backend/common/file.h"
#include "backend/common/path.h"
#include "backend/engine/libvips.h"
#include "backend/formats/registry.h"
#include "backend/image/animated.h"
#include "backend/image/file.h"
#include "backend/image/metadata_note.h"
#include "backend/image/quality_search.h"
#include "backend/image/rel_dir.h"
#include "backend/image/resize.h"
#include "backend/image/smartcrop.h"
#include "backend/image/work_slots.h"
#include "backend/look/target.h"

namespace brevalo::image {
namespace {

namespace meta = basic::meta;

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
  OverBudget = false;
  OverBudgetSize = 0;
  DatesFailure.clear();
  MetadataNotKept.clear();
  Looks.clear();
  LookTarget.reset();
  look_hint_.reset();
  ChosenFormat.clear();
  FirstFrameOnly = false;
  auto source = OpenSource();
  if (!source) return Fail(source.error());
  const int fd = source->fd.get();
  source_times_.reset();
  if (struct stat st; settings.KeepDates && fstat(fd, &st) == 0) {
    source_times_ = {st.st_atim, st.st_mtim};
  }
  if (!settings.LibvipsCmdPath.empty()) {
    return WriteWithEngine(settings, claim, fd);
  }
  // The animation check may read the source's bytes for the still path.
  const bool had_bytes = !Data.empty();
  if (auto animated = WriteIfAnimated(settings, claim, fd)) return *animated;

  auto target = look::ParseTarget(settings.Look);
  if (!target) return Fail(target.error());
  LookTarget = *target;

  // Decoding, resizing and encoding hold one core; the files are named and
  // written after the core and the decoded picture are given back, so a slow
  // disk or an earlier file of the run never keeps a core or a picture
  // waiting.
  std::string ext = GetFileExt(settings);
  std::vector<Rendered> variants;
  Status rendered;
  std::optional<Result<std::string>> main_bytes;
  {
    WorkSlot slot(WorkTicket);
    const bool given = Image.has_value();
    // A JPEG written from its coefficients reads its own metadata.
    const meta::Blocks kept =
        FromCoefficients(settings) && settings.Sizes.empty() && ext == "jpg"
            ? meta::Blocks{}
            : KeptMetadata(settings, fd);
    // Target "best": the main output decides the format of every output.
    std::optional<OutputLook> best_look;
    if (settings.Target == look::kBestFormat) {
      auto picture_or = DecodedPicture(fd);
      std::string bytes;
      OutputLook chosen;
      auto format =
          picture_or ? BestFormat(**picture_or, settings, kept, bytes, chosen)
                     : Result<std::string>(std::unexpected(picture_or.error()));
      if (!format) {
        if (!given) Image.reset();
        context->Error("无法调整图像尺寸:" + format.error().text());
        return Fail(format.error());
      }
      ChosenFormat = *format;
      ext = ChosenFormat;
      best_look = chosen;
      main_bytes = std::move(bytes);
    }
    MetadataNotKept = NotKept(formats::ByName(ext), kept);
    rendered = RenderVariants(settings, variants, fd, kept);
    if (rendered && best_look) {
      Looks.push_back(*best_look);
    } else if (rendered && FromCoefficients(settings)) {
      main_bytes = LosslessJpeg(settings, fd);
    } else if (rendered) {
      auto picture_or = DecodedPicture(fd);
      main_bytes =
          picture_or ? EncodeOutput(**picture_or, settings, kept)
                     : Result<std::string>(std::unexpected(picture_or.error()));
    }
    if (rendered && settings.Lossless)
      NoLargerThanSource(*main_bytes, settings, fd);
    if (!given) Image.reset();  // decoded here, from the source
    if (!had_bytes) std::string().swap(Data);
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
    for (const Rendered& variant : variants) {
      KeepDates(variant.destination);
    }
  }
  if (!written || !rendered) {
    const Error& error = written ? rendered.error() : written.error();
    return std::unexpected(error);
  }
  variants.clear();

  auto fail = [&](const Error& error) { return Fail(error); };
  if (!*main_bytes) return fail(main_bytes->error());
  const int64_t encoded_size = static_cast<int64_t>((*main_bytes)->size());
  if (plan.plain && *plan.plain == *plan.main && encoded_size > Size &&
      MayRestore(settings)) {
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
  if (auto st = PrepareOutputs(settings, claim, plan); !st) return st;
  // The tool keeps everything it reads that the format holds (it has no
  // `keep` option to say otherwise) and turns no pixels by an EXIF
  // orientation. The program writes the kept blocks into the outputs it
  // rewrites itself; for the other targets it hands the tool a source that
  // holds only what is kept: its copy cleaned, or, where that cannot be
  // done or the pixels need turning, the picture decoded upright as a
  // lossless PNG. Where neither can be, the tool strips everything.
  const meta::Choice choice =
      meta::ParseChoice(settings.Metadata).value_or(meta::Choice::kNone);
  const formats::Format* row = formats::ByExtension(ext);
  const bool rewrite = row != nullptr && row->rewritable;
  const config::App* tool = &settings;
  std::optional<config::App> changed;
  std::string tool_source = TempCopy;
  std::string made_copy;
  const auto remove_copy = std::unique_ptr<std::string, void (*)(std::string*)>(
      &made_copy, [](std::string* path) {
        if (!path->empty()) unlink(path->c_str());
      });
  auto bytes = SourceBytes(source);
  if (!bytes) return Fail(bytes.error());
  FirstFrameOnly = EngineWritesFirstFrameOnly(*bytes, ext);
  const EngineBlocks kept = EngineKeeps(*bytes, choice);
  if (choice != meta::Choice::kNone) MetadataNotKept = NotKept(row, kept.main);
  const formats::Format* from = formats::ByContent(*bytes);
  const bool tool_reads = from != nullptr && from->engine_reads_metadata;
  const bool holds_any = row != nullptr && !row->holds.none();
  const bool clean = holds_any && (choice != meta::Choice::kAll || !tool_reads);
  if (!rewrite && (clean || kept.turn)) {
    changed = settings;
    tool = &*changed;
    changed->Metadata = std::string(meta::ChoiceName(meta::Choice::kAll));
    Result<std::string> handed = Fail("not read by the built-in codecs");
    if (!kept.turn && from != nullptr && from->rewritable && tool_reads) {
      // A copy of its own: the file's copy may serve another run.
      auto cleaned = meta::Embed(*bytes, kept.main);
      handed = cleaned ? engine->CreateTempFile(*cleaned, Ext)
                       : Result<std::string>(Fail(cleaned.error()));
    } else if (from != nullptr && from->codec != nullptr) {
      handed = UprightCopy(*from, *bytes, kept.variant);
    }
    if (handed && handed->empty()) handed = Fail("driver: no tool path is set");
    if (handed) {
      made_copy = *handed;
      tool_source = *handed;
    } else if (!holds_any) {
      changed.reset();  // nothing to keep: as the tool reads it
      tool = &settings;
    } else {
      if (!kept.main.empty()) {
        context->Warning(fmt::format("metadata of {}: {}; none kept", Name,
                                     handed.error().text()));
      }
      // The tool strips what it cannot be told to leave out.
      changed->Metadata =
          std::string(meta::ChoiceName(meta::Choice::kNoLocation));
      if (!kept.main.empty()) {
        MetadataNotKept = fmt::format(
            "{} into {}: none kept, not even the colour profile",
            from != nullptr ? from->label : std::string_view(Ext), row->label);
      }
    }
  }
  for (size_t i = 0; i < entries.size(); ++i) {
    const config::Size& size = *entries[i];
    auto st = engine->Thumbnail(*tool, tool_source, plan.variants[i], ext,
                                size.Width, size.Height, size.Strategy);
    if (st && rewrite) st = RewriteMetadata(plan.variants[i], kept.variant);
    if (!st) return Fail(NamingTheSource(st.error()));
    KeepDates(plan.variants[i]);
  }
  auto staged = engine->ConvertStaged(*tool, tool_source, ext, *plan.main);
  if (staged && *staged && rewrite) {
    if (auto st = RewriteMetadata((*staged)->path(), kept.main); !st) {
      staged = Fail(st.error());
    }
  }
  if (!staged) return Fail(NamingTheSource(staged.error()));
  return CommitMain(settings, plan, std::move(*staged), source);
}

Error File::NamingTheSource(const Error& error) const {
  std::string text = error.text();
  for (size_t at = 0;
       !TempCopy.empty() && (at = text.find(TempCopy, at)) != std::string::npos;
       at += Source.size()) {
    text.replace(at, TempCopy.size(), Source);
  }
  return text == error.text() ? error
                              : Error(std::move(text)).WithCode(error.code());
}

Status File::CommitMain(const config::App& settings, const OutputPlan& plan,
                        std::optional<StagedFile> staged, int source,
                        std::optional<int64_t> unwritten_size) {
  const std::string& dest = *plan.main;
  // The keep-the-source rule is decided before the output replaces
  // anything: a larger output never takes the plain name's place, not even
  // for a moment (in overwrite mode that place is the source itself).
  bool keep_source = false;
  if (!MayRestore(settings)) {
    // The output stays, larger or not.
  } else if (staged && plan.plain) {
    auto size = staged->Size();
    keep_source = size && *size > Size;
  } else if (unwritten_size && plan.plain) {
    keep_source = *unwritten_size > Size;
  }
  const bool on_plain = keep_source && *plan.plain == dest;
  bool committed = false;
  if (staged && !on_plain) {
    if (auto st = CommitOver(settings, *staged, source); !st) return st;
    committed = true;
  }
  staged.reset();  // a larger output bound for the plain name is dropped
  if (keep_source) {
    context->Error("转换后文件大于原始文件：" + Name);
    context->Info("恢复原始文件");
    Restored = true;
    if (auto restored = RestoreSource(settings, source, *plan.plain);
        !restored) {
      context->Error((settings.OverwriteTarget ? "无法覆盖到临时目录，"
                                               : "无法覆盖到输出目录，") +
                     restored.error().text());
    }
    KeepDates(*plan.plain);
  }
  if (committed) KeepDates(dest);
  ConvertedFile = CleanPath(dest);
  Outputs = plan.variants;
  Outputs.push_back(ConvertedFile);
  IsConverted = true;
  return {};
}

std::string File::Dest(const config::App& settings, const std::string& ext,
                       const std::string& label) const {
  return config::DestFor(settings, RelDir, Name, ext, label, Source);
}

Status File::PrepareOutputs(const config::App& settings,
                            const ClaimOutputs& claim, OutputPlan& plan) const {
  if (plan.variants.empty() && !plan.main) return {};  // nothing to write
  if (plan.main && isSameExt(settings)) {
    // Where the source's bytes go back: the source itself in overwrite
    // mode, else the source's plain name in the file's output folder.
    const std::string plain =
        settings.OverwriteTarget
            ? CleanPath(Source)
            : JoinPath({settings.OutDir, RelDir, Name + "." + Ext});
    plan.plain = CleanPath(plain) == CleanPath(*plan.main) ? *plan.main : plain;
  }
  if (claim) claim(plan);
  if (RelDir.empty() || settings.OverwriteTarget) return {};
  return MakeRelDir(RelDir, settings.OutDir);
}

bool File::MayRestore(const config::App& settings) const {
  // A source whose location fields the program cannot take out stays out
  // of the outputs when they must have none.
  const formats::Format* own = formats::ByExtension(Type);
  return meta::ParseChoice(settings.Metadata) != meta::Choice::kNoLocation ||
         (own != nullptr && own->rewritable);
}

Status File::RestoreSource(const config::App& settings, int source,
                           const std::string& path) {
  const bool no_location =
      meta::ParseChoice(settings.Metadata) == meta::Choice::kNoLocation;
  // In overwrite mode the plain name is the source: it is already there,
  // and only a location to remove changes it.
  const bool is_source = CleanPath(path) == CleanPath(Source);
  if (!no_location) {
    if (is_source) return {};
    auto copied = CopyFileAtomic(source, path, kOutputMode);
    if (!copied) return Fail(copied.error());
    return {};
  }
  auto bytes = SourceBytes(source);
  if (!bytes) return Fail(bytes.error());
  std::string damage;
  auto cleaned = meta::RemoveLocation(*bytes, &damage);
  if (!cleaned) return Fail(cleaned.error());
  if (!damage.empty()) {
    context->Warning(fmt::format("metadata of {}: {}; left out", Name, damage));
  }
  if (is_source && *cleaned == *bytes) return {};
  auto staged = StagedFile::Create(path, kOutputMode);
  if (!staged) return Fail(staged.error());
  if (auto st = staged->Write(*cleaned); !st) return st;
  return CommitOver(settings, *staged, source);
}

Status File::CommitOver(const config::App& settings, StagedFile& staged,
                        int source) {
  struct stat target, own;
  // Overwrite mode, or an output folder that is the source's own.
  const bool replaces_source = keeper && fstat(source, &own) == 0 &&
                               stat(staged.target().c_str(), &target) == 0 &&
                               target.st_dev == own.st_dev &&
                               target.st_ino == own.st_ino;
  if (!replaces_source) return staged.Commit();
  auto kept = keeper->PutAway(staged.target(),
                              originals::ParseChoice(settings.Originals));
  if (!kept) return Fail(kept.error());
  Status committed = staged.Commit();
  if (!committed && *kept) {
    if (Status back = keeper->PutBack(**kept); !back) {
      context->Error("the original could not be put back: " +
                     back.error().text());
    }
  }
  return committed;
}

void File::KeepDates(const std::string& path) {
  if (!source_times_) return;
  const struct timespec times[2] = {(*source_times_)[0], (*source_times_)[1]};
  if (utimensat(AT_FDCWD, path.c_str(), times, 0) != 0 &&
      DatesFailure.empty()) {
    DatesFailure = Error::FromErrno("set the times of " + path, errno).text();
  }
}

meta::Blocks File::KeptMetadata(const config::App& settings, int source) {
  const meta::Choice choice =
      meta::ParseChoice(settings.Metadata).value_or(meta::Choice::kNone);
  std::optional<meta::SourceBlocks> read;
  auto take = [&](std::string_view bytes) {
    // Whether the decoder turned the pixels upright (the registry's codec
    // of the bytes says); if not, even "none" keeps the orientation.
    const formats::Format* format = formats::ByContent(bytes);
    const bool turned = format != nullptr && format->codec->upright;
    read = meta::ReadBlocks(bytes, choice, turned);
  };
  if (!Image)
    (void)DecodedPicture(source, take);  // a failure is reported later
  if (!read) {
    auto bytes = SourceBytes(source);
    if (!bytes) {
      // "none" keeps nothing worth a warning.
      if (choice != meta::Choice::kNone) {
        context->Warning(fmt::format("metadata of {}: {}; left out", Name,
                                     bytes.error().text()));
      }
      return {};
    }
    take(*bytes);
  }
  if (!read->damage.empty() && choice != meta::Choice::kNone) {
    context->Warning(
        fmt::format("metadata of {}: {}; left out", Name, read->damage));
  }
  return std::move(read->blocks);
}

File::EngineBlocks File::EngineKeeps(std::string_view source,
                                     meta::Choice choice) {
  // The tool turns a variant upright; a main output only where the
  // source's own container turns it.
  const formats::Format* format = formats::ByContent(source);
  const bool turned = format != nullptr && format->container_turns != nullptr &&
                      format->container_turns(source);
  EngineBlocks out;
  meta::SourceBlocks main = meta::ReadBlocks(source, choice, turned);
  if (!main.damage.empty()) {
    context->Warning(
        fmt::format("metadata of {}: {}; left out", Name, main.damage));
  }
  // Pixels the built-in decoder turns, stored turned by an EXIF orientation.
  out.turn =
      !turned && format != nullptr && format->codec != nullptr &&
      format->codec->upright &&
      !meta::ReadBlocks(source, meta::Choice::kNone, false).blocks.exif.empty();
  out.main = std::move(main.blocks);
  out.variant =
      turned ? out.main : meta::ReadBlocks(source, choice, true).blocks;
  return out;
}

Result<std::string> File::UprightCopy(const formats::Format& format,
                                      std::string_view source,
                                      const meta::Blocks& kept) {
  auto picture = format.codec->decode(source);
  if (!picture) return Fail(picture.error());
  auto png = basic::png::EncodePNG(*picture, 100);
  if (!png) return Fail(png.error());
  auto with = meta::Embed(*png, kept);
  if (!with) return Fail(with.error());
  return engine->CreateTempFile(*with, "png");
}

Status File::RewriteMetadata(const std::string& path,
                             const meta::Blocks& kept) {
  auto bytes = ReadFile(path);
  if (!bytes) return Fail(bytes.error());
  auto written = meta::Embed(*bytes, kept);
  if (!written) return Fail(written.error());
  if (*written == *bytes) return {};
  // In place: a staged output stays the file its owner commits.
  UniqueFd fd(open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
  if (fd.get() < 0) return Fail(Error::FromErrno("open " + path, errno));
  return WriteAll(fd.get(), *written, path);
}

Result<std::string> File::EncodeOutput(const Picture& picture,
                                       const config::App& settings,
                                       const meta::Blocks& blocks) {
  auto encode = [&](int64_t quality) {
    return EncodeAt(picture, settings, quality, blocks);
  };
  const std::string format = GetFileExt(settings);
  OutputLook look{format, std::clamp<int64_t>(settings.Quality, 0, 100),
                  std::nullopt};
  Result<std::string> first;
  if (LookTarget && look::Searchable(format) && !settings.Lossless) {
    first = LookOutput(picture, settings, format, *LookTarget, blocks, look);
  } else {
    first = encode(settings.Quality);
  }
  auto done = [&](Result<std::string> out) {
    if (out) Looks.push_back(look);
    return out;
  };
  const int64_t budget = settings.MaxBytes;
  if (!first || budget <= 0 || int64_t(first->size()) <= budget) {
    return done(std::move(first));
  }
  const formats::Format* row = formats::ByExtension(format);
  const bool lossy = row != nullptr && row->quality.lossy &&
                     !(row->quality.lossless_mode && settings.Lossless);
  if (!lossy) return done(std::move(first));

  // The highest quality below the one written whose output fits, by the
  // shared search (at most seven encodes for 100 qualities), assuming size
  // grows with quality. When none fits, the lowest quality has been tried
  // and the smallest output is kept. A budget overrides the visual target.
  std::string smallest = std::move(*first);
  std::optional<std::string> fits;
  std::optional<int64_t> fits_quality;
  const int64_t low = row->quality.min;
  const int64_t count = std::max<int64_t>(look.quality - low, 0);
  auto test = [&](size_t i) -> Result<bool> {
    const int64_t quality = low + int64_t(i);
    auto bytes = encode(quality);
    if (!bytes) return std::unexpected(bytes.error());
    if (int64_t(bytes->size()) <= budget) {
      if (!fits_quality || quality > *fits_quality) {
        fits = std::move(*bytes);
        fits_quality = quality;
      }
      return true;
    }
    if (bytes->size() < smallest.size()) smallest = std::move(*bytes);
    return false;
  };
  auto searched = SearchQuality(size_t(count), test);
  if (!searched) return Fail(searched.error());
  look.encodes += searched->probes;
  // The score measured belongs to another quality now.
  look.score.reset();
  if (fits) {
    look.quality = *fits_quality;
    return done(std::move(*fits));
  }
  look.quality = low;
  OverBudget = true;
  OverBudgetSize = std::max(OverBudgetSize, int64_t(smallest.size()));
  return done(std::move(smallest));
}

Status File::AdjustSizes(const config::App& settings) {
  std::vector<Rendered> variants;
  source_times_.reset();
  Status rendered =
      RenderVariants(settings, variants, -1, KeptMetadata(settings, -1));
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
                            std::vector<Rendered>& out, int source,
                            const meta::Blocks& kept) {
  if (settings.Sizes.empty()) return {};
  if (Type == "gif") {
    context->Info("【大小调整】忽略 gif 图像");
    return {};
  }
  auto picture_or = DecodedPicture(source);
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
    auto bytes = EncodeOutput(variant, settings, kept);
    if (!bytes) return std::unexpected(bytes.error());
    out.push_back({Dest(settings, ext, label), std::move(*bytes)});
  }
  return {};
}

Result<std::string> File::encToBuf(const Picture& picture,
                                   const config::App& settings) const {
  return EncodeAt(picture, settings, settings.Quality, {});
}

Result<std::string> File::EncodeAt(const Picture& picture,
                                   const config::App& settings, int64_t quality,
                                   const meta::Blocks& kept) const {
  const std::string format = GetFileExt(settings);
  const formats::Format* row = formats::ByName(format);
  if (row != nullptr && row->encode == formats::Route::kBuiltIn) {
    return row->codec->encode(picture, quality, settings, kept);
  }
  return Fail(
      Error(fmt::format("内置编码器不支持格式“{}”，请设置 vips 路径", format))
          .WithCode(std::string(code::kNeedsEngine)));
}

}  // namespace brevalo::image
