// GIF reading (giflib) and writing (giflib, palettes by libimagequant).
//
// Every function is self-contained and thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "backend/picture/animation.h"
#include "backend/picture/picture.h"
#include "base/error.h"

namespace brevalo::basic::gif {

// Whether bytes start like a GIF file ("GIF87a" or "GIF89a").
bool LooksLikeGIF(std::string_view bytes);

// Checks the logical screen of a GIF's header: refuses what is no GIF and a
// canvas whose decoded buffer would exceed max_bytes. The frames are counted
// only by the decoders.
Status CheckGIFHeader(std::string_view head,
                      uint64_t max_bytes = image::kMaxDecodedBytes);

// Whether the stream holds more than one frame (read without decoding any);
// false for a damaged stream.
bool IsAnimatedGIF(std::string_view data);

// Every frame composed onto the canvas (kRGBA; a pixel no frame has drawn is
// clear), with its delay ("0 means 100 ms": a delay under 20 ms is read as
// browsers show it, 100 ms) and the loop count (Animation::loop_count). The
// frames are counted first, without decoding: frames x canvas beyond max_bytes
// is refused before any pixel buffer is allocated (CheckAnimationSize). A
// stream cut short after a whole frame keeps the frames before the cut; one
// cut inside its first frame, or damaged, fails.
Result<image::Animation> DecodeGIFAnimation(
    std::string_view data, uint64_t max_bytes = image::kMaxDecodedBytes);

// The first frame composed onto the canvas, as DecodeGIFAnimation gives it
// (kRGBA), within the same limit for that one frame.
Result<image::Picture> DecodeGIF(std::string_view data,
                                 uint64_t max_bytes = image::kMaxDecodedBytes);

// How a GIF is written (the GIF option record's built-in rows).
struct GifSettings {
  // Floyd-Steinberg dithering strength, 0 to 1.
  double dither = 1.0;
  // libimagequant's effort, 1 (fastest) to 10.
  int effort = 7;
  // Colours per palette: 2^bitdepth, bitdepth 1 to 8.
  int bitdepth = 8;
  // Animations: one palette for every frame (the global colour table)
  // instead of one per frame.
  bool shared_palette = false;
};

// A still GIF: the picture's colours reduced to one palette at quality
// (0..100, libimagequant's target; clamped); pixels under half alpha become
// the transparent colour. Refuses an empty picture and sides above 65535.
Result<std::string> EncodeGIF(const image::Picture& picture, int64_t quality,
                              const GifSettings& settings = {});

// An animated GIF: every frame after the first as the rectangle in which it
// differs from the frame before (unchanged pixels in it transparent), the
// frame's delay in hundredths of a second (rounded, at least 2), a NETSCAPE
// loop count unless the animation plays once. Same refusals as EncodeGIF,
// and an animation without frames.
Result<std::string> EncodeGIFAnimation(const image::Animation& animation,
                                       int64_t quality,
                                       const GifSettings& settings = {});

}  // namespace brevalo::basic::gif
