// SSIMULACRA 2 (Jon Sneyers, 2022), the perceptual score of a distorted
// picture against its original, written from its published description:
// both pictures to linear sRGB, then to the XYB colour space of JPEG XL made
// positive; at six scales (halved each time in linear light) the SSIM error
// map without the luminance-contrast coupling (1 - SSIM', clamped at 0) and
// the edge maps of ringing (edges the original lacks) and blurring (edges
// the original has), each averaged as the 1-norm and the 4-norm per
// channel; 108 weighted terms mapped onto a scale up to 100 (identical).
// About 90: not told apart from the original at 1:1; 80: very high
// quality; 70: high quality, artefacts seen only side by side.
//
// The blur is a sampled Gaussian of sigma 1.5 (radius 6, mirrored edges);
// the published code uses a recursive approximation of it, so scores may
// differ from its in the first decimal.
//
// Pixels are read as sRGB whatever profile the picture carries. A picture
// with alpha is scored over a black and over a white backdrop, the lower
// score counting, so that a change hidden by transparency costs nothing
// and a change in the alpha counts.
//
// Thread safety: a Reference is immutable once made; Score may be called on
// one Reference from any number of threads at once.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "backend/picture/picture.h"
#include "base/error.h"

namespace brevalo::look {

// The smallest width and height the score is defined for.
inline constexpr int kSsimulacra2MinSide = 8;

// The original's side of the measure, computed once and reused for every
// distorted picture scored against it (the blurred planes of each scale).
class Ssimulacra2Reference {
 public:
  // Fails with "too small to measure: WxH" below kSsimulacra2MinSide on
  // either side, and for an empty picture.
  static Result<Ssimulacra2Reference> Make(const image::Picture& original);

  // The score of `distorted` (any layout, the original's width and height)
  // against the original: 100 for the same pixels, lower for more visible
  // change (it may go below 0). Fails with "not the original's size: WxH"
  // otherwise.
  Result<double> Score(const image::Picture& distorted) const;

  int width() const { return width_; }
  int height() const { return height_; }

  struct Scale;  // ssimulacra2.cpp

 private:
  int width_ = 0, height_ = 0;
  bool alpha_ = false;
  // Per backdrop (one without alpha, black and white with it), per scale.
  std::vector<std::vector<std::shared_ptr<const Scale>>> backdrops_;
};

// Whether the blur and the colour conversion run eight lanes at a time where
// the processor has AVX (the default) or four at a time; both give the same
// floats. For tests: not to be changed while a score is being made.
void UseEightLanes(bool use);

// Ssimulacra2Reference::Make(original) and Score(distorted) in one.
Result<double> Ssimulacra2(const image::Picture& original,
                           const image::Picture& distorted);

}  // namespace brevalo::look
