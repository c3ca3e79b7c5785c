// SSIMULACRA 2 over the frames of an animation against its source GIF, for
// W8 (bench/animations): each source frame is compared with the output's
// frame shown at the same moment (an encoder may join repeated frames into
// one longer frame), both laid on mid grey where they are clear. Also
// checks what the players see: the total duration and, unless joined, each
// frame's delay.
//
// Usage: bench_animation_quality SOURCE.gif OUTPUT
// Prints: frames_source frames_output same_timing mean_score min_score
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "backend/codecs/avif/avif.h"
#include "backend/codecs/gif/gif.h"
#include "backend/codecs/webp/webp_anim.h"
#include "backend/common/file.h"
#include "backend/look/ssimulacra2.h"

namespace {

using brevalo::image::Animation;
using brevalo::image::Picture;

brevalo::Result<Animation> Read(const std::string& bytes) {
  namespace basic = brevalo::basic;
  if (basic::gif::LooksLikeGIF(bytes)) {
    return basic::gif::DecodeGIFAnimation(bytes);
  }
  if (basic::webp::LooksLikeWebP(bytes)) {
    if (basic::webp::IsAnimatedWebP(bytes)) {
      return basic::webp::DecodeWebPAnimation(bytes);
    }
    auto still = basic::webp::DecodeWebP(bytes);
    if (!still) return std::unexpected(still.error());
    Animation one;
    one.width = still->width;
    one.height = still->height;
    one.frames.push_back({std::move(*still), 0});
    return one;
  }
  return basic::avif::DecodeAVIFAnimation(bytes);
}

Picture OnGrey(const Picture& p) {
  Picture grey = p;
  for (size_t i = 0; i < size_t(p.width) * p.height; ++i) {
    uint8_t* d = &grey.pixels[i * 4];
    for (int c = 0; c < 3; ++c) {
      d[c] = uint8_t((d[c] * d[3] + 128 * (255 - d[3]) + 127) / 255);
    }
    d[3] = 255;
  }
  return grey;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s SOURCE.gif OUTPUT\n", argv[0]);
    return 2;
  }
  auto source_bytes = brevalo::ReadFile(argv[1]);
  auto output_bytes = brevalo::ReadFile(argv[2]);
  if (!source_bytes || !output_bytes) {
    std::fprintf(stderr, "cannot read the files\n");
    return 1;
  }
  auto source = Read(*source_bytes);
  auto output = Read(*output_bytes);
  if (!source || !output) {
    std::fprintf(stderr, "%s\n",
                 (!source ? source : output).error().text().c_str());
    return 1;
  }
  if (source->width != output->width || source->height != output->height) {
    std::fprintf(stderr, "canvas differs\n");
    return 1;
  }
  // The moment each frame starts, in milliseconds.
  auto starts = [](const Animation& a) {
    std::vector<long> out;
    long t = 0;
    for (const auto& f : a.frames) {
      out.push_back(t);
      t += f.delay_ms;
    }
    out.push_back(t);
    return out;
  };
  const std::vector<long> s = starts(*source), o = starts(*output);
  bool same_timing = s.back() == o.back();
  if (source->frames.size() == output->frames.size()) {
    same_timing = same_timing && s == o;
  }
  double sum = 0, low = 100;
  for (size_t i = 0; i < source->frames.size(); ++i) {
    // The output frame shown when source frame i starts.
    size_t k =
        size_t(std::upper_bound(o.begin(), o.end() - 1, s[i]) - o.begin()) - 1;
    k = std::min(k, output->frames.size() - 1);
    const auto score = brevalo::look::Ssimulacra2(
        OnGrey(source->frames[i].picture), OnGrey(output->frames[k].picture));
    if (!score) {
      std::fprintf(stderr, "frame %zu: %s\n", i, score.error().text().c_str());
      return 1;
    }
    sum += *score;
    low = std::min(low, *score);
  }
  std::printf("%zu\t%zu\t%d\t%.2f\t%.2f\n", source->frames.size(),
              output->frames.size(), same_timing ? 1 : 0,
              sum / double(source->frames.size()), low);
  return 0;
}
