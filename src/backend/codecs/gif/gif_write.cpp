/*
 * Encodes pictures and animations as GIF through one routine, Encode, with a still treated as an
 * animation of one frame. PlanFrames first reduces the frames to rectangles of changed pixels by
 * tracking what a viewer's canvas would show; libimagequant then turns each rectangle into palette
 * indices, and giflib writes the blocks into a string. Pixels with alpha 0 carry the meaning
 * "leave the canvas as it is" from planning through to the transparent palette entry. The order in
 * Encode is fixed: validate, plan, remap, read the palettes, then write.
 */
#include <fmt/format.h>
#include <gif_lib.h>
#include <libimagequant.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "backend/codecs/gif/gif.h"

// libgomp's, declared here: not every compiler ships omp.h.
extern "C" void omp_set_num_threads(int threads);

namespace brevalo::basic::gif {
namespace {

using image::Animation;
using image::Picture;
using image::PixelLayout;

constexpr int kMaxSide = 65535;

// The picture as RGBA with alpha either 0 (and the colour cleared) or 255:
// GIF has one transparent colour and no partial alpha.
std::vector<uint8_t> BinaryRgba(const Picture& p) {
  const size_t n = size_t(p.width) * size_t(p.height);
  std::vector<uint8_t> out(n * 4);
  const int bpp = image::BytesPerPixel(p.layout);
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* s = &p.pixels[i * bpp];
    uint8_t* d = &out[i * 4];
    if (p.layout == PixelLayout::kGray) {
      d[0] = d[1] = d[2] = s[0];
      d[3] = 255;
    } else if (p.layout == PixelLayout::kRGB || s[3] >= 128) {
      std::memcpy(d, s, 3);
      d[3] = 255;
    } else {
      // Hidden colours under clear pixels are zeroed so that the later memcmp comparisons see all
      // clear pixels as equal.
      std::memset(d, 0, 4);
    }
  }
  return out;
}

// One frame as written: its rectangle, the pixels to draw there (clear
// pixels leave the canvas as it is) and what becomes of it afterwards.
struct Plan {
  int left = 0, top = 0, width = 0, height = 0;
  std::vector<uint8_t> rgba;  // width x height
  int disposal = DISPOSE_DO_NOT;
  int delay_cs = 0;
};

// The part of `target` inside the rectangle that differs from `shown`
// (whole canvases of width w); unchanged pixels clear.
void Cut(Plan& plan, const std::vector<uint8_t>& target,
         const std::vector<uint8_t>* shown, int w) {
  // Starts all clear; only differing pixels are copied in. A null shown, used for the first frame,
  // copies everything.
  plan.rgba.assign(size_t(plan.width) * size_t(plan.height) * 4, 0);
  for (int y = 0; y < plan.height; ++y) {
    for (int x = 0; x < plan.width; ++x) {
      const size_t at = (size_t(plan.top + y) * w + plan.left + x) * 4;
      if (shown != nullptr && std::memcmp(&target[at], &(*shown)[at], 4) == 0) {
        continue;
      }
      std::memcpy(&plan.rgba[(size_t(y) * plan.width + x) * 4], &target[at], 4);
    }
  }
}

// The bounding box of the pixels in which a and b differ; false when none.
bool Changed(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b,
             int w, int h, Plan& plan) {
  // The empty box is inverted, so the first difference sets both edges; x1 still at -1 means there
  // was none.
  int x0 = w, y0 = h, x1 = -1, y1 = -1;
  for (int y = 0; y < h; ++y) {
    const uint8_t* ra = &a[size_t(y) * w * 4];
    const uint8_t* rb = &b[size_t(y) * w * 4];
    if (std::memcmp(ra, rb, size_t(w) * 4) == 0) continue;
    y0 = std::min(y0, y);
    y1 = y;
    for (int x = 0; x < w; ++x) {
      if (std::memcmp(ra + x * 4, rb + x * 4, 4) != 0) {
        x0 = std::min(x0, x);
        x1 = std::max(x1, x);
      }
    }
  }
  if (x1 < 0) return false;
  plan.left = x0;
  plan.top = y0;
  // Both edges are inclusive: columns 3 to 7 make a width of 5.
  plan.width = x1 - x0 + 1;
  plan.height = y1 - y0 + 1;
  return true;
}

// Whether some pixel clear in `target` is drawn in `shown`: only a disposal
// can clear it again.
bool NeedsClearing(const std::vector<uint8_t>& target,
                   const std::vector<uint8_t>& shown) {
  for (size_t i = 3; i < target.size(); i += 4) {
    if (target[i] == 0 && shown[i] != 0) return true;
  }
  return false;
}

// 34 ms gives 3 hundredths; 5 ms rounds to 1 and is raised to 2. The upper bound is what the
// format's 16-bit delay field holds.
int DelayCs(int delay_ms) {
  // Under 2 hundredths browsers show 100 ms: never write that by rounding.
  return std::clamp(int(std::lround(delay_ms / 10.0)), 2, 65535);
}

// The frames as rectangles over what the one before left on the canvas.
std::vector<Plan> PlanFrames(const Animation& a) {
  std::vector<Plan> plans;
  // Models the canvas as the next frame will find it, so it must follow each disposal; it begins
  // clear.
  std::vector<uint8_t> shown(size_t(a.width) * size_t(a.height) * 4, 0);
  std::vector<uint8_t> shown_before;  // the canvas the last plan drew on
  for (const image::AnimationFrame& frame : a.frames) {
    std::vector<uint8_t> target = BinaryRgba(frame.picture);
    Plan plan;
    plan.delay_cs = DelayCs(frame.delay_ms);
    if (plans.empty()) {
      plan.width = a.width;
      plan.height = a.height;
      Cut(plan, target, nullptr, a.width);
    } else {
      // A transparent GIF pixel keeps what lies beneath, so drawing a frame cannot erase anything.
      // That takes the disposal of the frame before, which is why plans.back() is changed after
      // the fact.
      if (NeedsClearing(target, shown)) {
        // The frame before is drawn over the whole canvas and cleared
        // after it is shown.
        Plan& last = plans.back();
        // DISPOSE_BACKGROUND clears just the frame's own rectangle, so the rectangle is grown to
        // the whole canvas first.
        if (last.width != a.width || last.height != a.height) {
          const std::vector<uint8_t>& drawn = shown;
          last.left = last.top = 0;
          last.width = a.width;
          last.height = a.height;
          // Pixels left as they were in the last plan are what it showed.
          Cut(last, drawn, &shown_before, a.width);
        }
        last.disposal = DISPOSE_BACKGROUND;
        // The model is cleared too, so the rectangle and pixels below are computed against the
        // empty canvas the viewer will have.
        std::fill(shown.begin(), shown.end(), 0);
      }
      if (!Changed(target, shown, a.width, a.height, plan)) {
        // Nothing changed: one pixel drawn as it is keeps the frame's delay.
        plan.left = plan.top = 0;
        // Cut finds this pixel equal to shown and leaves it clear, so the canvas is not touched.
        plan.width = plan.height = 1;
      }
      Cut(plan, target, &shown, a.width);
    }
    // Taken before target is moved into shown, and after any clearing, since a later widening of
    // this plan has to compare with the canvas it draws on.
    shown_before = shown;
    shown = std::move(target);
    plans.push_back(std::move(plan));
  }
  return plans;
}

struct Quantised {
  std::vector<GifColorType> colours;
  int transparent = NO_TRANSPARENT_COLOR;
};

// The palette's colours; the first entry under half alpha is the
// transparent colour, and every such entry is mapped onto it.
Quantised Colours(const liq_palette* palette, std::vector<uint8_t>* indices) {
  Quantised out;
  // Translates old palette indices to new ones. Entries with alpha 255, 0, 255, 40 give 0, 1, 2,
  // 1: three colours, the transparent one at 1.
  std::vector<uint8_t> to(palette->count);
  for (unsigned i = 0; i < palette->count; ++i) {
    const liq_color c = palette->entries[i];
    if (c.a < 128 && out.transparent != NO_TRANSPARENT_COLOR) {
      to[i] = uint8_t(out.transparent);
      continue;
    }
    if (c.a < 128) out.transparent = int(out.colours.size());
    to[i] = uint8_t(out.colours.size());
    out.colours.push_back({c.r, c.g, c.b});
  }
  // Rewrites the indices in place, so it may run once per index buffer: a second pass would
  // translate numbers that are already new. A null pointer asks for the colours alone.
  if (indices != nullptr) {
    for (uint8_t& index : *indices) index = to[index];
  }
  return out;
}

// This and the three wrappers below each own one libimagequant object and free it on scope exit,
// also on error returns. They must not be copied: both copies would destroy the same object.
struct Attr {
  liq_attr* attr = liq_attr_create();
  ~Attr() {
    if (attr != nullptr) liq_attr_destroy(attr);
  }
};
struct Image {
  liq_image* image = nullptr;
  ~Image() {
    if (image != nullptr) liq_image_destroy(image);
  }
};
struct ResultPtr {
  liq_result* result = nullptr;
  ~ResultPtr() {
    if (result != nullptr) liq_result_destroy(result);
  }
};
struct Histogram {
  liq_histogram* histogram = nullptr;
  ~Histogram() {
    if (histogram != nullptr) liq_histogram_destroy(histogram);
  }
};

void Configure(liq_attr* attr, int64_t quality, const GifSettings& s) {
  // Bit depth 8 allows 256 colours. The minimum quality of 0 keeps libimagequant from refusing a
  // picture it cannot match well, and effort counts the other way from its speed: effort 7 is
  // speed 4, 10 is speed 1.
  liq_set_max_colors(attr, 1 << std::clamp(s.bitdepth, 1, 8));
  liq_set_quality(attr, 0, int(std::clamp<int64_t>(quality, 1, 100)));
  liq_set_speed(attr, 11 - std::clamp(s.effort, 1, 10));
}

// giflib writes through this callback into a string.
int WriteTo(GifFileType* gif, const GifByteType* data, int size) {
  static_cast<std::string*>(gif->UserData)
      ->append(reinterpret_cast<const char*>(data), size_t(size));
  return size;
}

struct ColorMap {
  ColorMapObject* map = nullptr;
  explicit ColorMap(const std::vector<GifColorType>& colours) {
    // A GIF colour table has a power of two entries, at least two, and GifMakeMapObject accepts no
    // other size: 5 colours are padded with black to 8. No index refers to the padding.
    int size = 2;
    while (size < int(colours.size())) size *= 2;
    std::vector<GifColorType> padded(colours);
    padded.resize(size_t(size), GifColorType{0, 0, 0});
    map = GifMakeMapObject(size, padded.data());
  }
  ~ColorMap() {
    if (map != nullptr) GifFreeMapObject(map);
  }
};

Status Check(int width, int height) {
  if (width <= 0 || height <= 0) {
    return Fail("GIF: cannot encode an empty picture");
  }
  if (width > kMaxSide || height > kMaxSide) {
    return Fail(image::TooLarge(fmt::format(
        "GIF: picture too large: {}x{}; the format allows at most {} pixels "
        "in either direction",
        width, height, kMaxSide)));
  }
  return {};
}

Result<std::string> Encode(const Animation& a, int64_t quality,
                           const GifSettings& settings, bool still) {
  if (a.frames.empty()) return Fail("GIF: an animation without frames");
  if (auto st = Check(a.width, a.height); !st) return Fail(st.error());
  for (const auto& frame : a.frames) {
    const Picture& p = frame.picture;
    // PlanFrames compares the frames byte by byte as buffers of the canvas size, so a mismatch has
    // to be refused before it runs.
    if (p.width != a.width || p.height != a.height ||
        p.pixels.size() != p.stride() * size_t(p.height)) {
      return Fail("GIF: a frame does not match the canvas");
    }
  }
  // libimagequant would split its work over every core with spinning
  // threads; the run already keeps every core busy.
  omp_set_num_threads(1);
  std::vector<Plan> plans = PlanFrames(a);
  Attr attr;
  if (attr.attr == nullptr) return Fail("GIF: out of memory");
  Configure(attr.attr, quality, settings);

  std::vector<Image> images(plans.size());
  for (size_t i = 0; i < plans.size(); ++i) {
    // The liq_image keeps pointing at the plan's pixels, so plans must not change or go away until
    // the remapping is done.
    images[i].image = liq_image_create_rgba(attr.attr, plans[i].rgba.data(),
                                            plans[i].width, plans[i].height, 0);
    if (images[i].image == nullptr) return Fail("GIF: cannot quantise");
  }
  // A single frame takes the shared path as well, so its palette is written as the global colour
  // table.
  const bool shared = settings.shared_palette || plans.size() == 1;
  ResultPtr shared_result;
  if (shared && plans.size() > 1) {
    // The histogram gathers the colours of all planned rectangles, so the one palette is chosen
    // from the frames together.
    Histogram histogram{liq_histogram_create(attr.attr)};
    for (Image& image : images) {
      if (liq_histogram_add_image(histogram.histogram, attr.attr,
                                  image.image) != LIQ_OK) {
        return Fail("GIF: cannot quantise");
      }
    }
    if (liq_histogram_quantize(histogram.histogram, attr.attr,
                               &shared_result.result) != LIQ_OK) {
      return Fail("GIF: cannot quantise");
    }
  } else if (shared) {
    if (liq_image_quantize(images[0].image, attr.attr, &shared_result.result) !=
        LIQ_OK) {
      return Fail("GIF: cannot quantise");
    }
  }
  const float dither = float(std::clamp(settings.dither, 0.0, 1.0));
  if (shared_result.result != nullptr) {
    liq_set_dithering_level(shared_result.result, dither);
  }
  // Every frame remapped before any palette is read: remapping may refine
  // the palette it uses.
  std::vector<std::vector<uint8_t>> indices(plans.size());
  std::vector<Quantised> colours(plans.size());
  for (size_t i = 0; i < plans.size(); ++i) {
    indices[i].resize(size_t(plans[i].width) * size_t(plans[i].height));
    ResultPtr own;
    liq_result* result = shared_result.result;
    if (result == nullptr) {
      if (liq_image_quantize(images[i].image, attr.attr, &own.result) !=
          LIQ_OK) {
        return Fail("GIF: cannot quantise");
      }
      liq_set_dithering_level(own.result, dither);
      result = own.result;
    }
    if (liq_write_remapped_image(result, images[i].image, indices[i].data(),
                                 indices[i].size()) != LIQ_OK) {
      return Fail("GIF: cannot quantise");
    }
    // The palette belongs to own, which is destroyed at the end of this turn; Colours copies it
    // out first.
    if (own.result != nullptr) {
      colours[i] = Colours(liq_get_palette(own.result), &indices[i]);
    }
  }
  std::optional<Quantised> global;
  if (shared_result.result != nullptr) {
    const liq_palette* palette = liq_get_palette(shared_result.result);
    global = Colours(palette, nullptr);
    for (size_t i = 0; i < plans.size(); ++i) {
      colours[i] = Colours(palette, &indices[i]);
    }
  }

  std::string out;
  int error = 0;
  // giflib appends to out through WriteTo until the file is closed, so out must outlive the
  // handle.
  GifFileType* gif = EGifOpen(&out, WriteTo, &error);
  if (gif == nullptr)
    return Fail(fmt::format("GIF: {}", GifErrorString(error)));
  // Closes the file on the early returns from here on; the final close is done by hand because its
  // error matters.
  std::unique_ptr<GifFileType, void (*)(GifFileType*)> closer(
      gif, [](GifFileType* g) {
        int e = 0;
        if (g != nullptr) EGifCloseFile(g, &e);
      });
  auto failed = [&](std::string_view what) {
    return Fail(fmt::format("GIF: cannot write {}: {}", what,
                            GifErrorString(gif->Error)));
  };
  // Extension blocks belong to GIF89a, and the version has to be set before the header is written.
  EGifSetGifVersion(gif, true);
  std::optional<ColorMap> global_map;
  if (shared_result.result != nullptr) {
    global = Colours(liq_get_palette(shared_result.result), nullptr);
    global_map.emplace(global->colours);
    if (global_map->map == nullptr) return Fail("GIF: out of memory");
  }
  if (EGifPutScreenDesc(gif, a.width, a.height, 8, 0,
                        global_map ? global_map->map : nullptr) != GIF_OK) {
    return failed("the header");
  }
  // Leaving the extension out means one play. A loop_count of 4 is written as 3 repeats, 0 or
  // below as 0 for endless.
  if (!still && a.loop_count != 1) {
    // The NETSCAPE count is the repeats after the first play.
    const int loops =
        a.loop_count <= 0 ? 0 : std::clamp(a.loop_count - 1, 1, 65535);
    // Little-endian: 300 repeats are written as 44, 1.
    const GifByteType count[] = {1, GifByteType(loops & 0xff),
                                 GifByteType(loops >> 8)};
    if (EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) != GIF_OK ||
        EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0") != GIF_OK ||
        EGifPutExtensionBlock(gif, 3, count) != GIF_OK ||
        EGifPutExtensionTrailer(gif) != GIF_OK) {
      return failed("the loop count");
    }
  }
  for (size_t i = 0; i < plans.size(); ++i) {
    const Plan& plan = plans[i];
    const Quantised& palette = colours[i];
    std::optional<ColorMap> local;
    if (!global) {
      local.emplace(palette.colours);
      if (local->map == nullptr) return Fail("GIF: out of memory");
    }
    // The control block has to come before the image it applies to. A still needs one just for
    // transparency; an animation needs it on each frame for delay and disposal.
    if (!still || palette.transparent != NO_TRANSPARENT_COLOR) {
      GraphicsControlBlock control{};
      control.DisposalMode = still ? DISPOSAL_UNSPECIFIED : plan.disposal;
      control.UserInputFlag = false;
      control.DelayTime = still ? 0 : plan.delay_cs;
      control.TransparentColor = palette.transparent;
      GifByteType extension[4];
      const size_t n = EGifGCBToExtension(&control, extension);
      if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(n), extension) !=
          GIF_OK) {
        return failed("a frame's delay");
      }
    }
    if (EGifPutImageDesc(gif, plan.left, plan.top, plan.width, plan.height,
                         false, local ? local->map : nullptr) != GIF_OK) {
      return failed("a frame");
    }
    for (int y = 0; y < plan.height; ++y) {
      if (EGifPutLine(gif, &indices[i][size_t(y) * plan.width], plan.width) !=
          GIF_OK) {
        return failed("a frame");
      }
    }
  }
  // Released first, or closer would close the same handle a second time. Closing writes the
  // trailer, so out is complete only after it succeeds.
  GifFileType* done = closer.release();
  if (EGifCloseFile(done, &error) != GIF_OK) {
    return Fail(
        fmt::format("GIF: cannot write the end: {}", GifErrorString(error)));
  }
  return out;
}

}  // namespace

Result<std::string> EncodeGIF(const Picture& picture, int64_t quality,
                              const GifSettings& settings) {
  if (auto st = Check(picture.width, picture.height); !st) {
    return Fail(st.error());
  }
  if (picture.pixels.size() != picture.stride() * size_t(picture.height)) {
    return Fail("GIF: the picture's pixel buffer does not match its size");
  }
  Animation one;
  one.width = picture.width;
  one.height = picture.height;
  one.loop_count = 1;
  // The picture is copied into a one-frame animation; its delay is ignored for a still.
  one.frames.push_back({picture, 0});
  return Encode(one, quality, settings, /*still=*/true);
}

Result<std::string> EncodeGIFAnimation(const Animation& animation,
                                       int64_t quality,
                                       const GifSettings& settings) {
  return Encode(animation, quality, settings, /*still=*/false);
}

}  // namespace brevalo::basic::gif
