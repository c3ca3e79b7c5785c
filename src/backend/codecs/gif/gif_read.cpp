/*
 * Decodes GIF streams held in memory into whole RGBA canvases. Decode walks a stream twice:
 * CountFrames first skips through it to learn how many whole frames there are, so that the size
 * check can refuse it early, then a fresh cursor starts over and each frame's indices are painted
 * onto one running canvas that is copied out per frame. Control data read from one block governs
 * the frame in a later one, which makes the order of steps in that loop matter. All state is local
 * to a call.
 */
#include <fmt/format.h>
#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "backend/codecs/gif/gif.h"

namespace brevalo::basic::gif {
namespace {

using image::Animation;
using image::AnimationFrame;
using image::Picture;
using image::PixelLayout;

// giflib reads through this cursor over the bytes in memory.
struct Cursor {
  std::string_view data;
  size_t at = 0;
};

// Near the end it hands out fewer bytes than asked for, which giflib takes as a failed read. The
// position never passes data.size(), so the subtraction cannot wrap.
int ReadFrom(GifFileType* gif, GifByteType* out, int size) {
  auto* cursor = static_cast<Cursor*>(gif->UserData);
  const size_t n =
      std::min(size_t(std::max(size, 0)), cursor->data.size() - cursor->at);
  std::memcpy(out, cursor->data.data() + cursor->at, n);
  cursor->at += n;
  return int(n);
}

struct Closer {
  void operator()(GifFileType* gif) const {
    int error = 0;
    DGifCloseFile(gif, &error);
  }
};
using GifPtr = std::unique_ptr<GifFileType, Closer>;

// giflib stores the address of cursor, so it must outlive the returned handle; callers declare it
// first. A successful open has already read the logical screen, hence SWidth and SHeight are set
// right after.
Result<GifPtr> Open(Cursor& cursor) {
  int error = 0;
  GifFileType* gif = DGifOpen(&cursor, ReadFrom, &error);
  if (gif == nullptr) {
    return Fail(fmt::format("GIF: {}", GifErrorString(error)));
  }
  return GifPtr(gif);
}

std::string Why(const GifFileType* gif) {
  const char* text = GifErrorString(gif->Error);
  return text != nullptr ? text : "damaged data";
}

// Skips the data sub-blocks of an extension or of a frame's pixels.
bool SkipExtension(GifFileType* gif) {
  GifByteType* block = nullptr;
  // giflib sets block to null at the terminator. Call this only while the last block was non-null:
  // with the terminator already read, another call would eat into the next record.
  do {
    if (DGifGetExtensionNext(gif, &block) != GIF_OK) return false;
  } while (block != nullptr);
  return true;
}

bool SkipPixels(GifFileType* gif) {
  int code_size = 0;
  GifByteType* block = nullptr;
  if (DGifGetCode(gif, &code_size, &block) != GIF_OK) return false;
  while (block != nullptr) {
    if (DGifGetCodeNext(gif, &block) != GIF_OK) return false;
  }
  return true;
}

// The frames a stream holds, counted without decoding any (a stream cut
// short counts those before the cut; damage before the first frame fails).
Result<uint64_t> CountFrames(std::string_view data) {
  Cursor cursor{data};
  auto gif = Open(cursor);
  if (!gif) return Fail(gif.error());
  GifFileType* g = gif->get();
  uint64_t frames = 0;
  for (;;) {
    GifRecordType type;
    if (DGifGetRecordType(g, &type) != GIF_OK) break;
    if (type == TERMINATE_RECORD_TYPE) break;
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(g, &code, &block) != GIF_OK) break;
      if (block != nullptr && !SkipExtension(g)) break;
    } else if (type == IMAGE_DESC_RECORD_TYPE) {
      if (DGifGetImageDesc(g) != GIF_OK) break;
      // giflib keeps every frame's description; the pixels are skipped.
      if (!SkipPixels(g)) break;
      // Counted only after its pixels were passed over, so a frame cut inside its data does not
      // count, and the loop in Decode stops before reaching it.
      ++frames;
    } else {
      break;
    }
  }
  if (frames == 0) return Fail("GIF: no whole frame in the file");
  return frames;
}

// Reads a frame's pixels (interlaced or not) as palette indices.
bool ReadIndices(GifFileType* gif, int width, int height,
                 std::vector<GifByteType>& out) {
  out.assign(size_t(width) * size_t(height), 0);
  if (gif->Image.Interlace) {
    // Rows are stored in four passes; for a height of 10 they arrive as 0, 8, then 4, then 2, 6,
    // then 1, 3, 5, 7, 9, and each is put at its final place.
    static constexpr int kStart[] = {0, 4, 2, 1};
    static constexpr int kStep[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
      for (int y = kStart[pass]; y < height; y += kStep[pass]) {
        if (DGifGetLine(gif, &out[size_t(y) * width], width) != GIF_OK) {
          return false;
        }
      }
    }
    return true;
  }
  for (int y = 0; y < height; ++y) {
    if (DGifGetLine(gif, &out[size_t(y) * width], width) != GIF_OK) {
      return false;
    }
  }
  return true;
}

int DelayMs(int hundredths) {
  // Browsers show a delay of 0 or 10 ms as 100 ms; so do we.
  return hundredths < 2 ? 100 : hundredths * 10;
}

// Decodes frames (at most `limit`) composed onto the canvas.
Result<Animation> Decode(std::string_view data, uint64_t max_bytes,
                         uint64_t limit) {
  auto counted = CountFrames(data);
  if (!counted) return Fail(counted.error());
  Cursor cursor{data};
  auto gif = Open(cursor);
  if (!gif) return Fail(gif.error());
  GifFileType* g = gif->get();
  const int width = g->SWidth;
  const int height = g->SHeight;
  if (width <= 0 || height <= 0) return Fail("GIF: the canvas is empty");
  const uint64_t frames = std::min(*counted, limit);
  if (auto st = image::CheckAnimationSize("GIF", uint64_t(width),
                                          uint64_t(height), frames, max_bytes);
      !st) {
    return Fail(st.error());
  }

  Animation out;
  out.width = width;
  out.height = height;
  out.loop_count = 1;  // no NETSCAPE extension: the sequence plays once
  std::vector<uint8_t> canvas(size_t(width) * size_t(height) * 4, 0);
  std::vector<uint8_t> saved;
  std::vector<GifByteType> indices;
  GraphicsControlBlock control{DISPOSAL_UNSPECIFIED, false, 0,
                               NO_TRANSPARENT_COLOR};
  bool app_netscape = false;
  // Only input used up to its last byte counts as a cut; an error with bytes left over is damage
  // and fails even after whole frames. The partly handled frame is not in out, as frames are added
  // when complete.
  auto fail = [&](std::string_view what) -> Result<Animation> {
    // A cut after whole frames keeps them, as viewers do.
    if (!out.frames.empty() && cursor.at >= data.size()) return std::move(out);
    return Fail(fmt::format("GIF: {} in frame {}: {}", what,
                            out.frames.size() + 1, Why(g)));
  };
  while (out.frames.size() < frames) {
    GifRecordType type;
    if (DGifGetRecordType(g, &type) != GIF_OK) return fail("cut short");
    if (type == TERMINATE_RECORD_TYPE) break;
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(g, &code, &block) != GIF_OK) {
        return fail("damaged extension");
      }
      if (block == nullptr) continue;
      // block[0] is the sub-block's length and the payload starts at block[1], which is why the
      // lengths are checked before the bytes are used.
      if (code == GRAPHICS_EXT_FUNC_CODE && block[0] >= 4) {
        DGifExtensionToGCB(block[0], block + 1, &control);
      } else if (code == APPLICATION_EXT_FUNC_CODE && block[0] == 11) {
        app_netscape = std::memcmp(block + 1, "NETSCAPE2.0", 11) == 0 ||
                       std::memcmp(block + 1, "ANIMEXTS1.0", 11) == 0;
      }
      for (;;) {
        if (DGifGetExtensionNext(g, &block) != GIF_OK) {
          return fail("damaged extension");
        }
        if (block == nullptr) break;
        // The loop count is in sub-block 1: its id, then a little-endian count. 3 repeats give 4
        // plays, 0 stays 0 for endless, and 65535 is held at 65535.
        if (app_netscape && block[0] >= 3 && block[1] == 1) {
          // Repeats after the first play.
          const int repeats = block[2] | (block[3] << 8);
          out.loop_count = repeats == 0 ? 0 : std::min(repeats + 1, 65535);
        }
      }
      app_netscape = false;
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) return fail("unknown block");
    if (DGifGetImageDesc(g) != GIF_OK) return fail("damaged frame header");
    const GifImageDesc& desc = g->Image;
    // A frame's own palette wins over the global one. With neither, nothing is drawn, but the
    // frame still counts and keeps its delay.
    const ColorMapObject* map =
        desc.ColorMap != nullptr ? desc.ColorMap : g->SColorMap;
    // A frame may reach beyond the canvas, yet its index buffer is allocated in full; four times
    // the canvas area is the bound on that allocation.
    if (desc.Width <= 0 || desc.Height <= 0 ||
        uint64_t(desc.Width) * uint64_t(desc.Height) >
            uint64_t(width) * uint64_t(height) * 4) {
      return fail("frame size out of bounds");
    }
    if (!ReadIndices(g, desc.Width, desc.Height, indices)) {
      return fail("cut short");
    }
    // Saved before drawing, because DISPOSE_PREVIOUS brings back the canvas as it was before this
    // frame.
    if (control.DisposalMode == DISPOSE_PREVIOUS) saved = canvas;
    // Draw the frame, clipped to the canvas; the transparent index and
    // indices beyond the palette leave the canvas as it is.
    const int x0 = std::max(desc.Left, 0);
    const int y0 = std::max(desc.Top, 0);
    const int x1 = std::min(desc.Left + desc.Width, width);
    const int y1 = std::min(desc.Top + desc.Height, height);
    for (int y = y0; y < y1 && map != nullptr; ++y) {
      const GifByteType* src =
          &indices[size_t(y - desc.Top) * desc.Width + (x0 - desc.Left)];
      uint8_t* dst = &canvas[(size_t(y) * width + x0) * 4];
      for (int x = x0; x < x1; ++x, ++src, dst += 4) {
        // Without a transparent colour the value is -1, which no index equals.
        if (*src == control.TransparentColor || *src >= map->ColorCount) {
          continue;
        }
        const GifColorType& c = map->Colors[*src];
        dst[0] = c.Red;
        dst[1] = c.Green;
        dst[2] = c.Blue;
        dst[3] = 255;
      }
    }
    AnimationFrame frame;
    frame.picture.width = width;
    frame.picture.height = height;
    frame.picture.layout = PixelLayout::kRGBA;
    frame.picture.pixels = canvas;
    frame.delay_ms = DelayMs(control.DelayTime);
    out.frames.push_back(std::move(frame));
    // Disposal comes after the canvas was copied into the frame, so it affects only what later
    // frames are drawn on. Background means clear pixels here, not the screen's background colour.
    if (control.DisposalMode == DISPOSE_BACKGROUND) {
      for (int y = y0; y < y1; ++y) {
        std::memset(&canvas[(size_t(y) * width + x0) * 4], 0,
                    size_t(std::max(x1 - x0, 0)) * 4);
      }
    } else if (control.DisposalMode == DISPOSE_PREVIOUS) {
      canvas = std::move(saved);
    }
    // A graphic control block applies to one frame; without the reset its delay, disposal and
    // transparency would leak into frames that have none.
    control = {DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
  }
  if (out.frames.empty()) return Fail("GIF: no whole frame in the file");
  return out;
}

}  // namespace

bool LooksLikeGIF(std::string_view bytes) {
  return bytes.starts_with("GIF87a") || bytes.starts_with("GIF89a");
}

Status CheckGIFHeader(std::string_view head, uint64_t max_bytes) {
  if (!LooksLikeGIF(head)) return Fail("GIF: not a GIF file");
  if (head.size() < 10) return Fail("GIF: the file is cut short");
  // char may be signed, so each byte passes through uint8_t before widening. Bytes 0x40, 0x01 give
  // 64 + 256 = 320.
  const auto byte = [&](size_t i) { return uint64_t(uint8_t(head[i])); };
  const uint64_t width = byte(6) | (byte(7) << 8);
  const uint64_t height = byte(8) | (byte(9) << 8);
  if (width == 0 || height == 0) return Fail("GIF: the canvas is empty");
  if (width * height * 4 > max_bytes) {
    return Fail(image::TooLarge(fmt::format(
        "GIF: picture too large: {}x{} would need {} bytes decoded, more "
        "than the limit of {}",
        width, height, width * height * 4, max_bytes)));
  }
  return {};
}

bool IsAnimatedGIF(std::string_view data) {
  auto frames = CountFrames(data);
  return frames && *frames > 1;
}

Result<Animation> DecodeGIFAnimation(std::string_view data,
                                     uint64_t max_bytes) {
  if (!LooksLikeGIF(data)) return Fail("GIF: not a GIF file");
  return Decode(data, max_bytes, UINT64_MAX);
}

Result<Picture> DecodeGIF(std::string_view data, uint64_t max_bytes) {
  if (!LooksLikeGIF(data)) return Fail("GIF: not a GIF file");
  // The count still walks the whole stream, but just one frame is decoded. A successful result
  // holds at least one frame, so front() is valid.
  auto animation = Decode(data, max_bytes, 1);
  if (!animation) return Fail(animation.error());
  return std::move(animation->frames.front().picture);
}

}  // namespace brevalo::basic::gif
