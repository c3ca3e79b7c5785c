#include "backend/look/ssimulacra2.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>

namespace brevalo::look {

namespace {

using image::Picture;
using image::PixelLayout;

// Leaves new floats unset: every plane is written whole before it is
// read, and zeroing megabytes per plane cost a tenth of a score.
template <typename T>
struct Unset : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = Unset<U>;
  };
  Unset() = default;
  template <typename U>
  Unset(const Unset<U>&) {}
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    if constexpr (sizeof...(Args) == 0) {
      ::new (static_cast<void*>(p)) U;
    } else {
      ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
  }
};

// One channel's samples, row by row.
struct Plane {
  int width = 0, height = 0;
  std::vector<float, Unset<float>> v;
  Plane() = default;
  Plane(int w, int h) : width(w), height(h), v(size_t(w) * h) {}
  float* row(int y) { return v.data() + size_t(y) * width; }
  const float* row(int y) const { return v.data() + size_t(y) * width; }
};

using Planes = std::array<Plane, 3>;

// Four floats at once: GCC and Clang lower it to the target's vector
// registers, so that the inner loops run four columns per step.
using Float4 = float __attribute__((vector_size(16)));

Float4 Load4(const float* p) {
  Float4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

Float4 Max0(Float4 v) { return v > 0.0f ? v : Float4{}; }
float Max0(float v) { return std::max(v, 0.0f); }
Float4 Abs(Float4 v) { return v < 0.0f ? -v : v; }
float Abs(float v) { return std::abs(v); }

// Whether the eight-wide code runs where the processor has AVX.
std::atomic<bool> eight_lanes{true};

bool EightLanes() {
  static const bool avx = __builtin_cpu_supports("avx");
  return avx && eight_lanes.load(std::memory_order_relaxed);
}

// Eight floats at once, where the processor has AVX. The eight-wide code
// is inlined into functions built for AVX alone, so the ABI of passing such
// vectors to functions built without it never applies.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

using Float8 = float __attribute__((vector_size(32)));

// `lanes` floats from p, and back.
template <typename V>
[[gnu::always_inline]] inline V LoadV(const float* p) {
  V v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
template <typename V>
[[gnu::always_inline]] inline void StoreV(float* p, V v) {
  std::memcpy(p, &v, sizeof v);
}

#pragma GCC diagnostic pop

float SrgbToLinear(float v) {
  return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
}

// The picture as linear sRGB planes in 0..1, over `backdrop` (0 black, 1
// white) where it has alpha.
Planes LinearPlanes(const Picture& p, float backdrop) {
  std::array<float, 256> lut;
  for (int i = 0; i < 256; ++i) lut[i] = SrgbToLinear(i / 255.0f);
  Planes out;
  for (Plane& plane : out) plane = Plane(p.width, p.height);
  const int bpp = image::BytesPerPixel(p.layout);
  const float back = SrgbToLinear(backdrop);
  for (int y = 0; y < p.height; ++y) {
    const uint8_t* row = p.row(y);
    for (int x = 0; x < p.width; ++x) {
      const uint8_t* px = row + size_t(x) * bpp;
      for (int c = 0; c < 3; ++c) {
        const uint8_t sample = p.layout == PixelLayout::kGray ? px[0] : px[c];
        float value = lut[sample];
        if (p.layout == PixelLayout::kRGBA && px[3] != 255) {
          // Over the backdrop in sRGB values, as a viewer draws it.
          const float a = px[3] / 255.0f;
          value = SrgbToLinear(a * (sample / 255.0f) + (1 - a) * backdrop);
          if (px[3] == 0) value = back;
        }
        out[c].row(y)[x] = value;
      }
    }
  }
  return out;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

// The cube root of each v > 0 to float precision: the exponent divided by
// three on the bits, then two of Halley's steps (the library's cbrtf costs
// as much as the rest of the conversion).
template <typename V>
[[gnu::always_inline]] inline V CubeRoot(V v) {
  constexpr int kLanes = sizeof(V) / sizeof(float);
  uint32_t bits[kLanes];
  std::memcpy(bits, &v, sizeof bits);
  for (uint32_t& b : bits) b = b / 3 + 0x2a5137a0u;
  V y;
  std::memcpy(&y, bits, sizeof y);
  for (int i = 0; i < 2; ++i) {
    const V cube = y * y * y;
    y = y * (cube + 2 * v) / (2 * cube + v);
  }
  return y;
}

// Linear sRGB to XYB (the opsin absorbance mix, cube root), shifted and
// scaled so that every channel is positive and of similar range, V's lanes
// of pixels at a time (each pixel's floats the same whatever the width).
template <typename V>
[[gnu::always_inline]] inline void PositiveXybWith(const Planes& linear,
                                                   Planes& out) {
  constexpr size_t kLanes = sizeof(V) / sizeof(float);
  constexpr float kM[9] = {0.30f,
                           1.0f - 0.078f - 0.30f,
                           0.078f,
                           0.23f,
                           1.0f - 0.078f - 0.23f,
                           0.078f,
                           0.24342268924547819f,
                           0.20476744424496821f,
                           1.0f - 0.24342268924547819f - 0.20476744424496821f};
  constexpr float kBias = 0.0037930732552754493f;
  const float bias_root = CubeRoot(Float4{} + kBias)[0];
  const size_t n = linear[0].v.size();
  for (size_t i = 0; i < n; i += kLanes) {
    // The last block padded with copies of its first pixel.
    const size_t lanes = std::min<size_t>(kLanes, n - i);
    V rgb[3];
    for (int c = 0; c < 3; ++c) {
      const float* in = linear[c].v.data() + i;
      rgb[c] = V{} + in[0];
      std::memcpy(&rgb[c], in, lanes * sizeof(float));
    }
    V m[3];
    for (int k = 0; k < 3; ++k) {
      // Above 0: the bias is added to non-negative light.
      const V mixed = kM[k * 3] * rgb[0] + kM[k * 3 + 1] * rgb[1] +
                      kM[k * 3 + 2] * rgb[2] + kBias;
      m[k] = CubeRoot(mixed) - bias_root;
    }
    const V x = 0.5f * (m[0] - m[1]), yy = 0.5f * (m[0] + m[1]);
    const V xyb[3] = {x * 14.0f + 0.42f, yy + 0.01f, m[2] - yy + 0.55f};
    for (int c = 0; c < 3; ++c) {
      std::memcpy(out[c].v.data() + i, &xyb[c], lanes * sizeof(float));
    }
  }
}

// AVX without FMA, as the blur.
[[gnu::target("avx")]] void PositiveXybAvx(const Planes& linear, Planes& out) {
  PositiveXybWith<Float8>(linear, out);
}

void PositiveXybSse(const Planes& linear, Planes& out) {
  PositiveXybWith<Float4>(linear, out);
}

#pragma GCC diagnostic pop

Planes PositiveXyb(const Planes& linear) {
  Planes out;
  for (Plane& plane : out) plane = Plane(linear[0].width, linear[0].height);
  if (EightLanes()) {
    PositiveXybAvx(linear, out);
  } else {
    PositiveXybSse(linear, out);
  }
  return out;
}

// Half the size, each pixel the mean of a 2x2 block (edges repeated).
Planes Halve(const Planes& in) {
  const int w = in[0].width, h = in[0].height;
  Planes out;
  for (int c = 0; c < 3; ++c) {
    out[c] = Plane((w + 1) / 2, (h + 1) / 2);
    for (int y = 0; y < out[c].height; ++y) {
      const float* r0 = in[c].row(y * 2);
      const float* r1 = in[c].row(std::min(y * 2 + 1, h - 1));
      float* o = out[c].row(y);
      for (int x = 0; x < out[c].width; ++x) {
        const int x0 = x * 2, x1 = std::min(x * 2 + 1, w - 1);
        o[x] = (r0[x0] + r0[x1] + r1[x0] + r1[x1]) * 0.25f;
      }
    }
  }
  return out;
}

constexpr int kRadius = 6;

int Mirror(int i, int n) {
  while (i < 0 || i >= n) i = i < 0 ? -i - 1 : 2 * n - i - 1;
  return i;
}

const std::array<float, 2 * kRadius + 1>& Kernel() {
  static const std::array<float, 2 * kRadius + 1> kernel = [] {
    std::array<float, 2 * kRadius + 1> k;
    float total = 0;
    for (int i = -kRadius; i <= kRadius; ++i) {
      k[i + kRadius] = std::exp(-float(i * i) / (2 * 1.5f * 1.5f));
      total += k[i + kRadius];
    }
    for (float& v : k) v /= total;
    return k;
  }();
  return kernel;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

// Gaussian blur of sigma 1.5, separable, mirrored at the edges: row by
// row, down the columns into one row (whole rows weighted and summed, in
// order of memory), then along that row. Runs V's lanes of columns at a
// time, then four, then one: each column's sum is made in the same order
// whatever the width of V, so every width gives the same floats.
template <typename V>
[[gnu::always_inline]] inline void BlurWith(const Plane& in, Plane& out) {
  constexpr int kLanes = sizeof(V) / sizeof(float);
  const auto& k = Kernel();
  const int w = in.width, h = in.height;
  std::vector<float> column(w);
  std::array<const float*, 2 * kRadius + 1> rows;
  for (int y = 0; y < h; ++y) {
    for (int i = -kRadius; i <= kRadius; ++i) {
      rows[i + kRadius] = in.row(Mirror(y + i, h));
    }
    float* src = column.data();
    int x = 0;
    // The kernel is symmetric: each weight once, on the sum of its pair.
    auto down = [&]<typename W>(W) {
      constexpr int kW = sizeof(W) / sizeof(float);
      for (; x + kW <= w; x += kW) {
        W sum = LoadV<W>(rows[kRadius] + x) * k[kRadius];
        for (int i = 0; i < kRadius; ++i) {
          sum += (LoadV<W>(rows[i] + x) + LoadV<W>(rows[2 * kRadius - i] + x)) *
                 k[i];
        }
        StoreV(src + x, sum);
      }
    };
    down(V{});
    if constexpr (kLanes != 4) down(Float4{});
    for (; x < w; ++x) {
      float sum = 0;
      for (int i = 0; i <= 2 * kRadius; ++i) sum += rows[i][x] * k[i];
      src[x] = sum;
    }
    float* dst = out.row(y);
    auto edge = [&](int x) {
      float sum = 0;
      for (int i = -kRadius; i <= kRadius; ++i) {
        sum += k[i + kRadius] * src[Mirror(x + i, w)];
      }
      dst[x] = sum;
    };
    const int inner_end = w - kRadius;  // columns with all taps inside
    x = 0;
    for (; x < std::min(kRadius, w); ++x) edge(x);
    auto along = [&]<typename W>(W) {
      constexpr int kW = sizeof(W) / sizeof(float);
      for (; x + kW <= inner_end; x += kW) {
        const float* at = src + x - kRadius;
        W sum = LoadV<W>(at + kRadius) * k[kRadius];
        for (int i = 0; i < kRadius; ++i) {
          sum += (LoadV<W>(at + i) + LoadV<W>(at + 2 * kRadius - i)) * k[i];
        }
        StoreV(dst + x, sum);
      }
    };
    along(V{});
    if constexpr (kLanes != 4) along(Float4{});
    for (; x < w; ++x) edge(x);
  }
}

// AVX without FMA: the products and sums stay separate roundings, as in
// the four-wide code.
[[gnu::target("avx")]] void BlurAvx(const Plane& in, Plane& out) {
  BlurWith<Float8>(in, out);
}

void BlurSse(const Plane& in, Plane& out) { BlurWith<Float4>(in, out); }

#pragma GCC diagnostic pop

Plane Blur(const Plane& in) {
  Plane out(in.width, in.height);
  if (EightLanes()) {
    BlurAvx(in, out);
  } else {
    BlurSse(in, out);
  }
  return out;
}

Plane Product(const Plane& a, const Plane& b) {
  Plane out(a.width, a.height);
  for (size_t i = 0; i < a.v.size(); ++i) out.v[i] = a.v[i] * b.v[i];
  return out;
}

// Per scale: 3 channels x (2 SSIM norms + 4 edge terms).
using Terms = std::array<double, 18>;

// The published weights, in the order channel, scale, norm, then the SSIM
// term, the ringing term and the blurring term.
constexpr double kWeights[108] = {
    0.0,
    0.0007376606707406586,
    0.0,
    0.0,
    0.0007793481682867309,
    0.0,
    0.0,
    0.0004371155730107379,
    0.0,
    1.1041726426657346,
    0.00066284834129271,
    0.00015231632783718752,
    0.0,
    0.0016406437456599754,
    0.0,
    1.8422455520539298,
    11.441172603757666,
    0.0,
    0.0007989109436015163,
    0.000176816438078653,
    0.0,
    1.8787594979546387,
    10.94906990605142,
    0.0,
    0.0007289346991508072,
    0.9677937080626833,
    0.0,
    0.00014003424285435884,
    0.9981766977854967,
    0.00031949755934435053,
    0.0004550992113792063,
    0.0,
    0.0,
    0.0013648766163243398,
    0.0,
    0.0,
    0.0,
    0.0,
    0.0,
    7.466890328078848,
    0.0,
    17.445833984131262,
    0.0006235601634041466,
    0.0,
    0.0,
    6.683678146179332,
    0.00037724407979611296,
    1.027889937768264,
    225.20515300849274,
    0.0,
    0.0,
    19.213238186143016,
    0.0011401524586618361,
    0.001237755635509985,
    176.39317598450694,
    0.0,
    0.0,
    24.43300999870476,
    0.28520802612117757,
    0.0004485436923833408,
    0.0,
    0.0,
    0.0,
    34.77906344483772,
    44.835625328877896,
    0.0,
    0.0,
    0.0,
    0.0,
    0.0,
    0.0,
    0.0,
    0.0,
    0.0008680556573291698,
    0.0,
    0.0,
    0.0,
    0.0,
    0.0,
    0.0005313191874358747,
    0.0,
    0.00016533814161379112,
    0.0,
    0.0,
    0.0,
    0.0,
    0.0,
    0.0004179171803251336,
    0.0017290828234722833,
    0.0,
    0.0020827005846636437,
    0.0,
    0.0,
    8.826982764996862,
    23.19243343998926,
    0.0,
    95.1080498811086,
    0.9863978034400682,
    0.9834382792465353,
    0.0012286405048278493,
    171.2667255897307,
    0.9807858872435379,
    0.0,
    0.0,
    0.0,
    0.0005130064588990679,
    0.0,
    0.00010854057858411537,
};

double FinalScore(const std::vector<Terms>& scales) {
  double sum = 0;
  size_t w = 0;
  for (int c = 0; c < 3; ++c) {
    for (size_t s = 0; s < 6; ++s) {
      for (int norm = 0; norm < 2; ++norm) {
        const bool have = s < scales.size();
        const double ssim = have ? scales[s][c * 6 + norm] : 0;
        const double ring = have ? scales[s][c * 6 + 2 + norm] : 0;
        const double blur = have ? scales[s][c * 6 + 4 + norm] : 0;
        sum += kWeights[w++] * std::abs(ssim);
        sum += kWeights[w++] * std::abs(ring);
        sum += kWeights[w++] * std::abs(blur);
      }
    }
  }
  double score = sum * 0.9562382616834844;
  score = 2.326765642916932 * score - 0.020884521182843837 * score * score +
          6.248496625763138e-05 * score * score * score;
  return score > 0 ? 100.0 - 10.0 * std::pow(score, 0.6276336467831387) : 100.0;
}

std::string SizeText(const Picture& p) {
  return fmt::format("{}x{}", p.width, p.height);
}

}  // namespace

// The original at one scale: its XYB planes, their blur and the blur of
// their squares (what every score against it needs again).
struct Ssimulacra2Reference::Scale {
  Planes xyb, mu, square;
};

namespace {

using Scale = Ssimulacra2Reference::Scale;

std::vector<std::shared_ptr<const Scale>> ScalesOf(Planes linear) {
  std::vector<std::shared_ptr<const Scale>> scales;
  for (int s = 0; s < 6; ++s) {
    if (s > 0) linear = Halve(linear);
    if (linear[0].width < kSsimulacra2MinSide ||
        linear[0].height < kSsimulacra2MinSide) {
      break;
    }
    auto scale = std::make_shared<Scale>();
    scale->xyb = PositiveXyb(linear);
    for (int c = 0; c < 3; ++c) {
      scale->mu[c] = Blur(scale->xyb[c]);
      scale->square[c] = Blur(Product(scale->xyb[c], scale->xyb[c]));
    }
    scales.push_back(std::move(scale));
  }
  return scales;
}

double ScoreAgainst(const std::vector<std::shared_ptr<const Scale>>& reference,
                    Planes linear) {
  std::vector<Terms> scales;
  for (size_t s = 0; s < reference.size(); ++s) {
    if (s > 0) linear = Halve(linear);
    const Scale& ref = *reference[s];
    const Planes b = PositiveXyb(linear);
    Terms terms{};
    for (int c = 0; c < 3; ++c) {
      const Plane& a = ref.xyb[c];
      const Plane mu2 = Blur(b[c]);
      const Plane s22 = Blur(Product(b[c], b[c]));
      const Plane s12 = Blur(Product(a, b[c]));
      const double n = double(a.width) * a.height;
      // The six sums, four columns at a time, each row's added in doubles.
      double sums[6] = {};
      for (int y = 0; y < a.height; ++y) {
        const size_t at = size_t(y) * a.width;
        Float4 row4[6] = {};
        float row1[6] = {};
        auto add = [&](auto m1, auto m2, auto s11, auto s22v, auto s12v,
                       auto av, auto bv, auto* acc) {
          const auto num_m = 1.0f - (m1 - m2) * (m1 - m2);
          const auto num_s = 2 * (s12v - m1 * m2) + 0.0009f;
          // The same sums on both sides for a picture against itself, so
          // that it has no error at all.
          const auto den_s = (s11 - m1 * m1) + (s22v - m2 * m2) + 0.0009f;
          const auto d = Max0(1.0f - num_m * num_s / den_s);
          const auto edge =
              (1.0f + Abs(bv - m2)) / (1.0f + Abs(av - m1)) - 1.0f;
          const auto ringing = Max0(edge), lost = Max0(-edge);
          acc[0] += d;
          acc[1] += (d * d) * (d * d);
          acc[2] += ringing;
          acc[3] += (ringing * ringing) * (ringing * ringing);
          acc[4] += lost;
          acc[5] += (lost * lost) * (lost * lost);
        };
        int x = 0;
        for (; x + 4 <= a.width; x += 4) {
          const size_t i = at + x;
          add(Load4(&ref.mu[c].v[i]), Load4(&mu2.v[i]),
              Load4(&ref.square[c].v[i]), Load4(&s22.v[i]), Load4(&s12.v[i]),
              Load4(&a.v[i]), Load4(&b[c].v[i]), row4);
        }
        for (; x < a.width; ++x) {
          const size_t i = at + x;
          add(ref.mu[c].v[i], mu2.v[i], ref.square[c].v[i], s22.v[i], s12.v[i],
              a.v[i], b[c].v[i], row1);
        }
        for (int k = 0; k < 6; ++k) {
          sums[k] += double(row1[k]) + row4[k][0] + row4[k][1] + row4[k][2] +
                     row4[k][3];
        }
      }
      const double ssim1 = sums[0], ssim4 = sums[1], ring1 = sums[2],
                   ring4 = sums[3], blur1 = sums[4], blur4 = sums[5];
      terms[c * 6 + 0] = ssim1 / n;
      terms[c * 6 + 1] = std::sqrt(std::sqrt(ssim4 / n));
      terms[c * 6 + 2] = ring1 / n;
      terms[c * 6 + 3] = std::sqrt(std::sqrt(ring4 / n));
      terms[c * 6 + 4] = blur1 / n;
      terms[c * 6 + 5] = std::sqrt(std::sqrt(blur4 / n));
    }
    scales.push_back(terms);
  }
  return FinalScore(scales);
}

constexpr float kBackdrops[2] = {0.0f, 1.0f};

}  // namespace

Result<Ssimulacra2Reference> Ssimulacra2Reference::Make(
    const Picture& original) {
  if (original.width < kSsimulacra2MinSide ||
      original.height < kSsimulacra2MinSide ||
      original.pixels.size() < original.stride() * size_t(original.height)) {
    return std::unexpected(
        Error("too small to measure: " + SizeText(original)));
  }
  Ssimulacra2Reference reference;
  reference.width_ = original.width;
  reference.height_ = original.height;
  reference.alpha_ = original.layout == PixelLayout::kRGBA;
  for (int i = 0; i < (reference.alpha_ ? 2 : 1); ++i) {
    reference.backdrops_.push_back(
        ScalesOf(LinearPlanes(original, kBackdrops[i])));
  }
  return reference;
}

Result<double> Ssimulacra2Reference::Score(const Picture& distorted) const {
  if (distorted.width != width_ || distorted.height != height_ ||
      distorted.pixels.size() < distorted.stride() * size_t(distorted.height)) {
    return std::unexpected(
        Error("not the original's size: " + SizeText(distorted)));
  }
  double lowest = 100;
  for (size_t i = 0; i < backdrops_.size(); ++i) {
    // Without alpha in the original, the distorted picture's alpha (if
    // any) is drawn over black, as the original would be shown opaque.
    lowest = std::min(
        lowest,
        ScoreAgainst(backdrops_[i], LinearPlanes(distorted, kBackdrops[i])));
  }
  return lowest;
}

void UseEightLanes(bool use) {
  eight_lanes.store(use, std::memory_order_relaxed);
}

Result<double> Ssimulacra2(const Picture& original, const Picture& distorted) {
  auto reference = Ssimulacra2Reference::Make(original);
  if (!reference) return std::unexpected(reference.error());
  return reference->Score(distorted);
}

}  // namespace brevalo::look
