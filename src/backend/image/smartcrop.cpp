/*
 * Rates the pixels once, then scores many placements of one rectangle size against those ratings.
 * SmartCrop reduces the picture and passes it through ToRgb, Rate and DownSample, which yield a
 * grid of cells that stays fixed during the search. Score sums these cells for each corner from
 * Positions, weighted by an ImportanceTable that is made per call and fills as the search runs.
 * Only the winner's corner is scaled back; the returned size comes from the source.
 */
#include "backend/image/smartcrop.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace brevalo::image {
namespace {

// The analysis' settings (the well-known defaults of this algorithm).
constexpr double kAnalysisSide = 256;  // shorter side of the reduced copy
constexpr double kDetailWeight = 0.2;
constexpr double kSkinColour[3] = {0.78, 0.57, 0.44};
constexpr double kSkinBias = 0.01;
constexpr double kSkinBrightnessMin = 0.2;
constexpr double kSkinBrightnessMax = 1.0;
constexpr double kSkinThreshold = 0.8;
constexpr double kSkinWeight = 1.8;
constexpr double kSaturationBrightnessMin = 0.05;
constexpr double kSaturationBrightnessMax = 0.9;
constexpr double kSaturationThreshold = 0.4;
constexpr double kSaturationBias = 0.2;
constexpr double kSaturationWeight = 0.1;
constexpr int kScoreDownSample = 8;
// Equal to kScoreDownSample, so candidates start on cell corners and their offsets in
// ImportanceTable repeat; only the last position, at the far edge, may fall between cells.
constexpr int kStep = 8;
// Measured with the centre at 0 and the border at 1: the penalty starts at 0.6, the outer fifth on
// each side.
constexpr double kEdgeRadius = 0.4;
constexpr double kEdgeWeight = -20.0;
constexpr double kOutsideImportance = -0.5;

struct Rgb {
  double r, g, b;
};

// Per pixel ratings, each 0..255.
struct Ratings {
  double skin = 0, detail = 0, saturation = 0;
};

// A picture as premultiplied RGB doubles (transparent areas count as black).
std::vector<Rgb> ToRgb(const Picture& p) {
  std::vector<Rgb> out(size_t(p.width) * p.height);
  const int bpp = BytesPerPixel(p.layout);
  for (size_t i = 0; i < out.size(); ++i) {
    // Reads the pixels as one run, so rows must follow each other without padding.
    const uint8_t* px = p.pixels.data() + i * bpp;
    switch (p.layout) {
      case PixelLayout::kGray:
        out[i] = {double(px[0]), double(px[0]), double(px[0])};
        break;
      case PixelLayout::kRGB:
        out[i] = {double(px[0]), double(px[1]), double(px[2])};
        break;
      case PixelLayout::kRGBA: {
        const double a = px[3] / 255.0;
        out[i] = {px[0] * a, px[1] * a, px[2] * a};
        break;
      }
    }
  }
  return out;
}

// The lightness measure of the algorithm (its weights, as published).
double Cie(const Rgb& c) { return 0.5126 * c.b + 0.7152 * c.g + 0.0722 * c.r; }

// Compares only the colour's direction with kSkinColour, so Rate has to test brightness
// separately. Black has no direction and returns 0 before the division. The result can be
// negative, about -0.12 for pure blue, which Rate's threshold drops.
double SkinLikeness(const Rgb& c) {
  const double mag = std::sqrt(c.r * c.r + c.g * c.g + c.b * c.b);
  if (mag == 0) return 0;
  const double rd = c.r / mag - kSkinColour[0];
  const double gd = c.g / mag - kSkinColour[1];
  const double bd = c.b / mag - kSkinColour[2];
  return 1 - std::sqrt(rd * rd + gd * gd + bd * bd);
}

double Saturation(const Rgb& c) {
  const double hi = std::max({c.r, c.g, c.b}) / 255;
  const double lo = std::min({c.r, c.g, c.b}) / 255;
  // Also keeps the divisors below from being 0: hi + lo for black, 2 - hi - lo for white.
  if (hi == lo) return 0;
  const double l = (hi + lo) / 2, d = hi - lo;
  return l > 0.5 ? d / (2 - hi - lo) : d / (hi + lo);
}

double Clamp255(double v) { return std::clamp(v, 0.0, 255.0); }

std::vector<Ratings> Rate(const std::vector<Rgb>& rgb, int w, int h) {
  std::vector<Ratings> out(rgb.size());
  auto at = [&](int x, int y) { return Cie(rgb[size_t(y) * w + x]); };
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const Rgb& c = rgb[size_t(y) * w + x];
      Ratings& r = out[size_t(y) * w + x];
      const double cie = at(x, y);
      const bool border = x == 0 || y == 0 || x == w - 1 || y == h - 1;
      // Border pixels lack a neighbour and take their own lightness. Elsewhere the clamp keeps
      // only pixels brighter than their surroundings: 110 among four 100s gives 40, but 90 gives
      // -40 and counts 0.
      r.detail = Clamp255(border ? cie
                                 : 4 * cie - at(x, y - 1) - at(x - 1, y) -
                                       at(x + 1, y) - at(x, y + 1));
      // Cie's weights sum to 1.3, so white gives 1.3 and the upper brightness limits do exclude
      // pixels.
      const double lightness = cie / 255;
      const double skin = SkinLikeness(c);
      if (skin > kSkinThreshold && lightness >= kSkinBrightnessMin &&
          lightness <= kSkinBrightnessMax) {
        r.skin =
            Clamp255((skin - kSkinThreshold) * (255 / (1 - kSkinThreshold)));
      }
      const double sat = Saturation(c);
      if (sat > kSaturationThreshold && lightness >= kSaturationBrightnessMin &&
          lightness <= kSaturationBrightnessMax) {
        r.saturation = Clamp255((sat - kSaturationThreshold) *
                                (255 / (1 - kSaturationThreshold)));
      }
    }
  }
  return out;
}

// Ratings per kScoreDownSample block: skin and detail lean towards the block's
// maximum so that small features survive; saturation is the plain mean.
std::vector<Ratings> DownSample(const std::vector<Ratings>& in, int w, int h,
                                int* out_w, int* out_h) {
  // Only whole blocks count: a width of 341 gives 42 cells and leaves out the last 5 columns. A
  // side below 8 gives no cells.
  const int f = kScoreDownSample;
  *out_w = w / f;
  *out_h = h / f;
  std::vector<Ratings> out(size_t(*out_w) * *out_h);
  for (int by = 0; by < *out_h; ++by) {
    for (int bx = 0; bx < *out_w; ++bx) {
      Ratings sum, max;
      for (int y = by * f; y < (by + 1) * f; ++y) {
        for (int x = bx * f; x < (bx + 1) * f; ++x) {
          const Ratings& r = in[size_t(y) * w + x];
          sum.skin += r.skin, sum.detail += r.detail;
          sum.saturation += r.saturation;
          max.skin = std::max(max.skin, r.skin);
          max.detail = std::max(max.detail, r.detail);
        }
      }
      const double n = f * f;
      // A single pixel of detail 255 in an otherwise flat block has a mean of 4 but yields 2.8 +
      // 76.5 = 79.3.
      out[size_t(by) * *out_w + bx] = {sum.skin / n * 0.5 + max.skin * 0.5,
                                       sum.detail / n * 0.7 + max.detail * 0.3,
                                       sum.saturation / n};
    }
  }
  return out;
}

double Thirds(double x) {
  // Peaks at 1 for x = 1/3 and reaches 0 at 0.125 to either side. As x is twice the distance from
  // the centre, this marks both thirds lines.
  x = (std::fmod(x - 1.0 / 3 + 1.0, 2.0) * 0.5 - 0.5) * 16;
  return std::max(1.0 - x * x, 0.0);
}

// How much a point at (x, y) inside a crop of the given size counts: most near
// its centre and on its thirds lines, less towards its borders. Points outside
// count kOutsideImportance.
double InsideImportance(int width, int height, int x, int y) {
  const double px = std::abs(0.5 - double(x) / width) * 2;
  const double py = std::abs(0.5 - double(y) / height) * 2;
  const double dx = std::max(px - 1.0 + kEdgeRadius, 0.0);
  const double dy = std::max(py - 1.0 + kEdgeRadius, 0.0);
  const double d = (dx * dx + dy * dy) * kEdgeWeight;
  double s = 1.41 - std::sqrt(px * px + py * py);
  // The thirds bonus fades as the border penalty d grows. The centre scores 1.41, a crossing of
  // thirds lines about 4.39 and a corner about -6.4, so detail at a corner costs more than detail
  // outside, at -0.5.
  s += std::max(0.0, s + d + 0.5) * 1.2 * (Thirds(px) + Thirds(py));
  return s + d;
}

// InsideImportance for one crop size, each offset computed once: all
// candidates share the size, and their offsets repeat.
class ImportanceTable {
 public:
  ImportanceTable(int width, int height)
      : width_(width),
        height_(height),
        values_(size_t(width) * height, kUnset) {}

  // Uses only the crop's corner; its size must be the one given to the constructor.
  double operator()(const CropRect& crop, int x, int y) {
    x -= crop.x;
    y -= crop.y;
    if (x < 0 || x >= width_ || y < 0 || y >= height_) {
      return kOutsideImportance;
    }
    double& v = values_[size_t(y) * width_ + x];
    if (v == kUnset) v = InsideImportance(width_, height_, x, y);
    return v;
  }

 private:
  static constexpr double kUnset = 1e300;
  const int width_, height_;
  std::vector<double> values_;
};

double Score(const std::vector<Ratings>& cells, int cells_w, int cells_h,
             const CropRect& crop, ImportanceTable& importance) {
  double skin = 0, detail = 0, saturation = 0;
  for (int cy = 0; cy < cells_h; ++cy) {
    for (int cx = 0; cx < cells_w; ++cx) {
      const Ratings& r = cells[size_t(cy) * cells_w + cx];
      const double i =
          importance(crop, cx * kScoreDownSample, cy * kScoreDownSample);
      const double d = r.detail / 255;
      // Skin counts mainly where there is detail; on a flat area only kSkinBias remains.
      skin += r.skin / 255 * (d + kSkinBias) * i;
      detail += d * i;
      saturation += r.saturation / 255 * (d + kSaturationBias) * i;
    }
  }
  return (detail * kDetailWeight + skin * kSkinWeight +
          saturation * kSaturationWeight) /
         (double(crop.width) * crop.height);
}

// Positions 0, step, 2 step, ... up to `room`, and `room` itself.
std::vector<int> Positions(int room) {
  std::vector<int> out;
  for (int p = 0; p < room; p += kStep) out.push_back(p);
  // Lets the crop touch the far edge: room 86 gives 0, 8, ... 80, 86. Room 0 gives just 0.
  out.push_back(std::max(room, 0));
  return out;
}

}  // namespace

Result<CropRect> SmartCrop(const Picture& src, int width, int height) {
  if (width < 1 || height < 1) {
    return Fail(fmt::format("smart crop: invalid size {}x{}", width, height));
  }
  if (src.width < 1 || src.height < 1 ||
      src.pixels.size() != src.stride() * size_t(src.height)) {
    return Fail("smart crop: the picture is empty");
  }
  // The largest rectangle of the wanted aspect inside the picture.
  const double fit =
      std::min(double(src.width) / width, double(src.height) / height);
  // Only the ratio of width to height matters: 100x100 on a 4000x3000 picture gives 3000x3000. The
  // lower clamp keeps a very thin shape at least 1 pixel wide.
  const int crop_w = std::clamp(int(std::lround(width * fit)), 1, src.width);
  const int crop_h = std::clamp(int(std::lround(height * fit)), 1, src.height);

  const double prescale =
      std::min(1.0, kAnalysisSide / std::min(src.width, src.height));
  const int rw = std::max(1, int(std::lround(src.width * prescale)));
  const int rh = std::max(1, int(std::lround(src.height * prescale)));
  const Picture reduced =
      prescale < 1 ? ResampleWith(src, rw, rh, Filter::kBicubic) : src;
  // Taken from the rounded sizes, since rounding makes each axis differ slightly from prescale.
  // Mapping back can still overshoot: with 4000 columns reduced to 341, x = 86 becomes 1009, which
  // the final clamp limits to 1000 for a 3000 wide crop.
  const double fx = double(rw) / src.width, fy = double(rh) / src.height;

  int cells_w = 0, cells_h = 0;
  const std::vector<Ratings> cells =
      DownSample(Rate(ToRgb(reduced), rw, rh), rw, rh, &cells_w, &cells_h);

  const int cw = std::clamp(int(crop_w * fx), 1, rw);
  const int ch = std::clamp(int(crop_h * fy), 1, rh);
  CropRect best{0, 0, cw, ch};
  double best_score = -1e300;
  ImportanceTable importance(cw, ch);
  for (int y : Positions(rh - ch)) {
    for (int x : Positions(rw - cw)) {
      const CropRect candidate{x, y, cw, ch};
      const double score =
          Score(cells, cells_w, cells_h, candidate, importance);
      // On a tie the earlier candidate stays, so a picture without cells or ratings gets the top
      // left position.
      if (score > best_score) best_score = score, best = candidate;
    }
  }
  // Back to the picture's coordinates, keeping the full-size rectangle.
  return CropRect{
      std::clamp(int(std::lround(best.x / fx)), 0, src.width - crop_w),
      std::clamp(int(std::lround(best.y / fy)), 0, src.height - crop_h), crop_w,
      crop_h};
}

}  // namespace brevalo::image
