// AVIF encoding with libavif.
//
// Every function is self-contained and thread-safe; libavif failures are
// returned as an Error ("AVIF: cause"), never printed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "backend/picture/animation.h"
#include "backend/picture/picture.h"
#include "base/error.h"

namespace brevalo::basic::avif {

// Which AV1 encoder libavif drives, how fast, and on how many threads.
struct Tuning {
  std::string_view codec = "aom";  // "aom", "rav1e" or "svt"
  int speed = 6;                   // 0 (slowest) .. 10 (fastest)
  // One thread: a run already encodes one file per core.
  int threads = 1;
  // Bits per sample of the coded picture: 8, 10 or 12 (below 10 counts as
  // 8, 11 as 10, above 12 as 12); the 8-bit pixels are converted up.
  int depth = 8;
  // Lossy chroma at half the resolution both ways (4:2:0); false keeps it
  // whole (4:4:4).
  bool subsample_chroma = true;
};

// The codec's own default: libaom at speed 6, 8-bit 4:2:0. Speeds 7 to 9
// are faster but make up to a tenth more bytes on pictures of screen size
// (bench/avif_tuning.cpp, figures in bench/README.md). The built-in route
// takes speed, depth and chroma from the AVIF option record instead
// (formats/built_in_settings.h). SVT-AV1 refuses odd widths in 4:2:0 and
// pictures under 64 pixels a side.
constexpr Tuning kDefaultTuning{};

// What an AVIF carries beside its picture: EXIF as a TIFF stream, XMP as
// its packet; empty text: none.
struct Extras {
  std::string_view exif;
  std::string_view xmp;
};

// One still AVIF picture. Lossy: YUV at the tuning's depth and chroma with
// one quantizer from quality (clamped to 0..100; 100 is the finest, 0 the
// coarsest step). Lossless: 8-bit 4:4:4 with the identity matrix, every
// sample kept. kGray is
// expanded to RGB; kRGBA keeps its alpha (lossless, straight). An RGB ICC
// profile is embedded; without one the colours are signalled as sRGB (CICP
// 1/13/6: BT.709 primaries, sRGB transfer, BT.601 matrix; 1/13/0 lossless).
// Refuses an empty picture and an encoder that is not built in. `extras`
// go in as the container's "Exif" and "mime" (XMP) items.
// The quantizer of a lossy quality (0..100 as above): 0 (finest) to 63, so
// neighbouring qualities may share one.
int Quantizer(int64_t quality);

Result<std::string> EncodeAVIF(const image::Picture& picture, int64_t quality,
                               bool lossless,
                               const Tuning& tuning = kDefaultTuning,
                               const Extras& extras = {});

// The fastest speed a sequence is encoded at: from 7 libavif drives
// libaom's real-time mode, which aborts on some small frames.
inline constexpr int kMaxSequenceSpeed = 6;

// An AVIF image sequence: every frame encoded as EncodeAVIF encodes a
// picture (the first frame's profile and `extras` for the whole), each
// lasting its delay (timescale 1000), at the tuning's speed but at most
// kMaxSequenceSpeed. libavif 0.11 writes no repetition count: players loop
// a sequence for ever. Same refusals as EncodeAVIF, and an animation
// without frames.
Result<std::string> EncodeAVIFSequence(const image::Animation& animation,
                                       int64_t quality, bool lossless,
                                       const Tuning& tuning = kDefaultTuning,
                                       const Extras& extras = {});

// Whether an AVIF holds an image sequence of more than one frame (its boxes
// parsed, nothing decoded); false for a damaged file.
bool IsAnimatedAVIF(std::string_view data);

// Every frame of an AVIF image sequence as kRGBA with its duration (loop
// count 0: libavif 0.11 reads none). Frames x canvas beyond max_bytes are
// refused before any frame is decoded.
Result<image::Animation> DecodeAVIFAnimation(
    std::string_view data, uint64_t max_bytes = image::kMaxDecodedBytes);

}  // namespace brevalo::basic::avif
