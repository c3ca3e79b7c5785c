// A decoded animation: every frame a whole picture of the canvas (the
// source's partial frames already composed with their disposal and
// transparency), each shown for its delay; the loop count says how often
// the whole sequence plays.
//
// A plain value, like Picture.
#pragma once

#include <cstdint>
#include <vector>

#include "backend/picture/picture.h"
#include "base/error.h"

namespace brevalo::image {

struct AnimationFrame {
  Picture picture;   // kRGBA, canvas_width x canvas_height
  int delay_ms = 0;  // how long the frame is shown, in milliseconds
};

struct Animation {
  int width = 0;  // the canvas
  int height = 0;
  // How many times the sequence plays in all, 0 for ever: WebP's loop
  // count. A GIF's NETSCAPE count n is the repeats after the first play
  // (n + 1 plays, 0 for ever, as browsers and gif2webp read it); a GIF
  // without the extension plays once.
  int loop_count = 0;
  std::vector<AnimationFrame> frames;
};

// Refuses, before anything is allocated, an animation of `frames` frames of
// width x height RGBA pixels whose decoded frames together would exceed
// max_bytes (the limit of one still picture's buffer), with the format's
// name first: "GIF: animation too large: ...". The failure has
// kTooLargeCode.
Status CheckAnimationSize(std::string_view format, uint64_t width,
                          uint64_t height, uint64_t frames,
                          uint64_t max_bytes = kMaxDecodedBytes);

}  // namespace brevalo::image
