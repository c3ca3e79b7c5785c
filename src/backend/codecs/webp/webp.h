// WebP decoding and encoding with libwebp (ICC profiles through libwebpmux).
//
// Every function is self-contained and thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "backend/picture/picture.h"
#include "base/error.h"

namespace brevalo::basic::webp {

// Whether bytes start like a WebP file (a RIFF container of form "WEBP").
bool LooksLikeWebP(std::string_view bytes);

// WebPDecodeRGBA: a kRGBA picture (straight alpha; opaque when the source has
// none), with the ICCP chunk's profile when it is an RGB profile; of an
// animation, its first frame (DecodeWebPFirstFrame, webp_anim.h). Refuses,
// before allocating, a picture whose decoded buffer would exceed max_bytes,
// and cut-short or damaged streams.

Result<image::Picture> DecodeWebP(std::string_view data,
                                  uint64_t max_bytes = image::kMaxDecodedBytes);

// Checks the start of a WebP stream (its header, as WebPGetFeatures reads it)
// as DecodeWebP checks it before decoding: refuses what is no WebP and
// pictures (or an animation's canvas) whose decoded buffer would exceed
// max_bytes. Damage
// further on is found only by decoding.
Status CheckWebPHeader(std::string_view head,
                       uint64_t max_bytes = image::kMaxDecodedBytes);

// How a lossy WebP is written. Default-constructed: what libwebp's simple
// encoding functions write (WebPEncodeRGB and the like).
struct WebpSettings {
  // libwebp's method: 0 (fastest) to 6 (smallest); clamped. Lossless: the
  // effort of EncodeWebpLossless.
  int method = 4;
  // Sharp RGB to YUV conversion: chroma chosen so that edges between
  // saturated colours stay crisp, at some extra time.
  bool sharp_yuv = false;
  // Quality of the lossy alpha plane, 0 to 100 (100: lossless alpha);
  // clamped.
  int alpha_quality = 100;
};

// Lossy (kGray is expanded to RGB; kRGBA keeps its straight alpha) encode at
// quality (clamped to 0..100), written as settings say, or
// EncodeWebpLossless at the settings' method. An RGB ICC profile is embedded
// as an ICCP chunk. Refuses an empty picture and pictures wider or taller
// than the format allows (16383 pixels).
Result<std::string> EncodeWebp(const image::Picture& picture, int64_t quality,
                               bool lossless,
                               const WebpSettings& settings = {});

// The WebP option's default effort (libwebp's method).
inline constexpr int64_t kDefaultEffort = 4;

// Lossless encode whose decoded samples equal the picture's, colours under
// clear pixels included ("exact"), at effort 0..6 (the WebP option's; values
// outside count as the nearest end), mapped onto libwebp's lossless presets
// 0..9 as cwebp's -z is: 4 gives 6, 6 gives 9. Same profile and refusals as
// EncodeWebp.
Result<std::string> EncodeWebpLossless(const image::Picture& picture,
                                       int64_t effort = kDefaultEffort);

}  // namespace brevalo::basic::webp
