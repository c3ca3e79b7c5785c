// The outputs of an animated source on the built-in route: every frame of
// the source in the main output and in each resized variant.

#include <fmt/format.h>

#include <climits>

#include "backend/codecs/meta/metadata.h"
#include "backend/image/animated.h"
#include "backend/image/file.h"
#include "backend/image/metadata_note.h"
#include "backend/image/resize.h"
#include "backend/image/smartcrop.h"
#include "backend/image/work_slots.h"

namespace brevalo::image {
namespace {

namespace meta = basic::meta;

// WriteAnimation's last resize branch takes whatever is neither fill nor fit as a smart crop, so a
// strategy value outside these three has to be turned away by this test first.
bool KnownStrategy(int64_t strategy) {
  return strategy == config::kFill || strategy == config::kFit ||
         strategy == config::kSmartCrop;
}

// The animation with every frame made by `frame` from the source's; the
// canvas is the first frame's result.
template <typename Make>
Animation EachFrame(const Animation& source, Make frame) {
  // The source needs at least one frame, since the canvas is read from the first result. The loop
  // count and each frame's delay are copied unchanged, so resizing does not alter the timing.
  Animation out;
  out.loop_count = source.loop_count;
  out.frames.reserve(source.frames.size());
  for (const AnimationFrame& f : source.frames) {
    out.frames.push_back({frame(f.picture), f.delay_ms});
  }
  out.width = out.frames.front().picture.width;
  out.height = out.frames.front().picture.height;
  return out;
}

}  // namespace

// The bytes decide, not a file name or a stored type. The codec returned may still have a null
// decode or encode, which callers test before using it.
const formats::AnimationCodec* AnimationOf(std::string_view bytes) {
  const formats::Format* format = formats::ByContent(bytes);
  if (format == nullptr || format->codec == nullptr ||
      format->codec->animation == nullptr) {
    return nullptr;
  }
  const formats::AnimationCodec* codec = format->codec->animation;
  return codec->is_animated(bytes) ? codec : nullptr;
}

// The lookup goes by extension, so an alias such as "jpeg" finds the same row as "jpg". A non-null
// result has an encode that can be called.
const formats::AnimationCodec* AnimationWriter(std::string_view ext) {
  const formats::Format* target = formats::ByExtension(ext);
  if (target == nullptr || target->encode != formats::Route::kBuiltIn ||
      target->codec == nullptr || target->codec->animation == nullptr ||
      target->codec->animation->encode == nullptr) {
    return nullptr;
  }
  return target->codec->animation;
}

// An `ext` without a row counts as first frame only. A still source gives false whatever the
// target is.
bool EngineWritesFirstFrameOnly(std::string_view bytes, std::string_view ext) {
  const formats::Format* target = formats::ByExtension(ext);
  return AnimationOf(bytes) != nullptr &&
         (target == nullptr || target->pages != formats::Pages::kWhenPaged);
}

// Returns nullopt when the still path should carry on, and a status, good or bad, when the
// animated path has dealt with the file. The tests on Type come first because they can rule a file
// out before its bytes are read.
std::optional<Status> File::WriteIfAnimated(const config::App& settings,
                                            const ClaimOutputs& claim,
                                            int source) {
  const formats::Format* own = formats::ByName(Type);
  if (Image || own == nullptr || own->codec == nullptr ||
      own->codec->animation == nullptr) {
    return std::nullopt;
  }
  // Remembers who filled Data: bytes loaded here are dropped after an animated write, while bytes
  // that were already there stay. On the nullopt returns after loading, Data stays filled.
  const bool had_bytes = !Data.empty();
  if (!had_bytes) {
    auto bytes = SourceBytes(source);
    if (!bytes) return std::nullopt;  // the still path reports it
    Data = std::move(*bytes);
  }
  const formats::AnimationCodec* reader = AnimationOf(Data);
  if (reader == nullptr) return std::nullopt;
  const formats::AnimationCodec* writer = AnimationWriter(GetFileExt(settings));
  if (!settings.KeepAnimations || reader->decode == nullptr ||
      writer == nullptr) {
    FirstFrameOnly = true;
    context->Info(fmt::format("animation: first frame only: {}", Name));
    return std::nullopt;
  }
  Status written = WriteAnimation(settings, claim, source, *reader, *writer);
  // Swapping with an empty string gives the buffer's memory back, which clear() need not do.
  if (!had_bytes) std::string().swap(Data);
  return written;
}

Status File::WriteAnimation(const config::App& settings,
                            const ClaimOutputs& claim, int source,
                            const formats::AnimationCodec& reader,
                            const formats::AnimationCodec& writer) {
  const std::string ext = GetFileExt(settings);
  std::vector<Rendered> variants;
  // Starts as success, and the first failed decode, crop, size limit or variant encode replaces
  // it. main_bytes is filled only while it still holds success, so the dereference further down
  // relies on the early return for a failed render.
  Status rendered;
  std::optional<Result<std::string>> main_bytes;
  {
    // Decoding, resizing and encoding hold one core, as for a still source.
    WorkSlot slot(WorkTicket);
    // A Metadata setting that does not parse is treated as keeping nothing.
    const meta::Choice choice =
        meta::ParseChoice(settings.Metadata).value_or(meta::Choice::kNone);
    // The caller found its reader through the same content lookup on Data, so a row found here has
    // a codec.
    const formats::Format* own = formats::ByContent(Data);
    meta::SourceBlocks read =
        meta::ReadBlocks(Data, choice, own != nullptr && own->codec->upright);
    if (!read.damage.empty() && choice != meta::Choice::kNone) {
      context->Warning(
          fmt::format("metadata of {}: {}; left out", Name, read.damage));
    }
    const meta::Blocks& kept = read.blocks;
    MetadataNotKept = NotKept(formats::ByName(ext), kept);
    auto animation = reader.decode(Data);
    if (!animation) {
      rendered = std::unexpected(animation.error());
    } else {
      const Animation& a = *animation;
      auto encode = [&](const Animation& frames) {
        return writer.encode(frames, settings.Quality, settings, kept);
      };
      for (const config::Size& size : settings.Sizes) {
        int64_t width = size.Width;
        int64_t height = size.Height;
        // A side left at zero or below follows the source's proportions: for an 800x600 source,
        // width 400 gives height 400 * 600 / 800 = 300. The floor of 1 matters for extreme shapes,
        // as 1000x1 at width 100 would otherwise round down to height 0. With both sides missing,
        // neither branch runs and the next test skips the size.
        if (width <= 0 && height > 0) {
          width = std::max<int64_t>(1, height * a.width / a.height);
        } else if (height <= 0 && width > 0) {
          height = std::max<int64_t>(1, width * a.height / a.width);
        }
        // An unusable size costs only itself: the loop goes on and the main output is still made.
        // The failures below end the loop instead.
        if (width <= 0 || height <= 0 || !KnownStrategy(size.Strategy)) {
          context->Emit("notify", {{"msg", "无效的图像尺寸：" + size.String()},
                                   {"type", "warn"}});
          continue;
        }
        // The resize calls take int, hence the INT_MAX limit. The budget covers all frames at four
        // bytes a pixel, as they are held together: 1000x1000 with 50 frames counts as 200,000,000
        // bytes.
        if (width > INT_MAX || height > INT_MAX ||
            uint64_t(width) * uint64_t(height) * 4 * a.frames.size() >
                kMaxDecodedBytes) {
          rendered = Fail(fmt::format("图像尺寸过大：{}x{}", width, height));
          break;
        }
        Animation resized;
        if (size.Strategy == config::kFill) {
          resized = EachFrame(a, [&](const Picture& p) {
            return Fill(p, int(width), int(height));
          });
        } else if (size.Strategy == config::kFit) {
          resized = EachFrame(a, [&](const Picture& p) {
            return Fit(p, int(width), int(height));
          });
        } else {
          // The crop is decided once, on the first frame, for the whole
          // animation: the picture must not jump between frames.
          auto rect =
              SmartCrop(a.frames.front().picture, int(width), int(height));
          if (!rect) {
            rendered = std::unexpected(rect.error());
            break;
          }
          resized = EachFrame(a, [&](const Picture& p) {
            return Resample(CutOut(p, *rect), int(width), int(height));
          });
        }
        auto bytes = encode(resized);
        if (!bytes) {
          rendered = std::unexpected(bytes.error());
          break;
        }
        // Fill is labelled with the requested size after a missing side was worked out, so 400 by
        // 0 from an 800x600 source becomes "400x300". The other strategies use the size the first
        // frame really came out at.
        const std::string label =
            size.Strategy == config::kFill
                ? fmt::format("{}x{}", width, height)
                : fmt::format("{}x{}", resized.width, resized.height);
        variants.push_back({Dest(settings, ext, label), std::move(*bytes)});
      }
      // The main output is encoded from the source frames at their own size, not from a variant.
      if (rendered) main_bytes = encode(a);
    }
  }
  // Variants finished before a failure are still planned and written; the main output joins the
  // plan only if everything rendered.
  OutputPlan plan;
  for (const Rendered& variant : variants) {
    plan.variants.push_back(variant.destination);
  }
  if (rendered) plan.main = Dest(settings, ext, "");
  Status written = PrepareOutputs(settings, claim, plan);
  if (written) {
    // The destinations are read back from the plan after PrepareOutputs, by index, so both lists
    // must keep the same order.
    for (size_t i = 0; i < variants.size(); ++i) {
      variants[i].destination = plan.variants[i];
    }
    written = WriteRendered(variants);
    for (const Rendered& variant : variants) KeepDates(variant.destination);
  }
  // A write error is reported ahead of a render error. If the third of three sizes fails to
  // encode, the first two are on disk by now and the main output is not made.
  if (!written || !rendered) {
    const Error& error = written ? rendered.error() : written.error();
    context->Error("无法调整图像尺寸:" + error.text());
    return std::unexpected(error);
  }
  auto fail = [&](const Error& error) {
    context->Error("无法调整图像尺寸 write:" + error.text());
    return Fail(error);
  };
  // A main output that failed to encode is reported only here, after the variants were written.
  if (!*main_bytes) return fail(main_bytes->error());
  auto staged = StagedFile::Create(*plan.main, kOutputMode);
  if (!staged) return fail(staged.error());
  if (auto st = staged->Write(**main_bytes); !st) return fail(st.error());
  // Frees the encoded bytes before the commit, as the staged file has already been given them.
  main_bytes.reset();
  return CommitMain(settings, plan, std::move(*staged), source);
}

}  // namespace brevalo::image
