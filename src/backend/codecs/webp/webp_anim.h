// Animated WebP: reading with libwebpdemux's animation decoder, writing with
// libwebpmux's animation encoder.
//
// Every function is self-contained and thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "backend/codecs/webp/webp.h"
#include "backend/picture/animation.h"
#include "base/error.h"

namespace brevalo::basic::webp {

// Whether a WebP's header announces an animation (the VP8X animation flag).
bool IsAnimatedWebP(std::string_view data);

// Every frame composed onto the canvas (kRGBA, straight alpha) with its
// duration, and the loop count (0: for ever); the ICCP chunk's profile on
// each frame. The frame count and canvas are read from the container first:
// frames x canvas beyond max_bytes is refused before anything is decoded.
Result<image::Animation> DecodeWebPAnimation(
    std::string_view data, uint64_t max_bytes = image::kMaxDecodedBytes);

// The first frame of an animated WebP as DecodeWebPAnimation composes it,
// within max_bytes for that frame.
Result<image::Picture> DecodeWebPFirstFrame(
    std::string_view data, uint64_t max_bytes = image::kMaxDecodedBytes);

// An animated WebP of the animation's frames, delays and loop count: lossy
// at quality (clamped to 0..100) or lossless, at settings.method. From
// method 5 the encoder also tries every way to cut a frame down to its
// changed rectangle ("minimize size") and, lossy, stores a frame lossless
// where that is smaller ("mixed"). Key frames as gif2webp places them (every
// 3 to 5 frames lossy, 9 to 17 lossless). The first frame's RGB profile is
// embedded.
// Refuses an animation without frames and a canvas beyond the format's
// 16383 pixels a side.
Result<std::string> EncodeWebpAnimation(const image::Animation& animation,
                                        int64_t quality, bool lossless,
                                        const WebpSettings& settings = {});

}  // namespace brevalo::basic::webp
