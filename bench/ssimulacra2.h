// SSIMULACRA 2 (Jon Sneyers, 2022), written from its published description:
// both pictures to linear sRGB, then to the XYB colour space of JPEG XL made
// positive; at six scales (halved each time in linear light) the SSIM error
// map without the luminance-contrast coupling (1 - SSIM', clamped at 0) and
// the edge maps of ringing (edges the original lacks) and blurring (edges
// the original has), each averaged as the 1-norm and the 4-norm per
// channel; 108 weighted terms mapped onto a 0..100 scale (100: identical).
//
// The blur is a sampled Gaussian of sigma 1.5 (radius 6, mirrored edges);
// the published code uses a recursive approximation of it, so scores may
// differ from its in the first decimal.
//
// Thread safety: pure functions.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace brevalo::bench {

struct Planes {
  int width = 0, height = 0;
  std::array<std::vector<float>, 3> p;
  float& at(int c, int x, int y) { return p[c][size_t(y) * width + x]; }
  float at(int c, int x, int y) const { return p[c][size_t(y) * width + x]; }
};

inline float SrgbToLinear(float v) {
  return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
}

// 8-bit sRGB rows (3 bytes a pixel) as linear planes in 0..1.
inline Planes LinearFromSrgb(const uint8_t* rgb, int width, int height) {
  std::array<float, 256> lut;
  for (int i = 0; i < 256; ++i) lut[i] = SrgbToLinear(i / 255.0f);
  Planes out{width, height, {}};
  for (auto& plane : out.p) plane.resize(size_t(width) * height);
  for (size_t i = 0; i < size_t(width) * height; ++i) {
    for (int c = 0; c < 3; ++c) out.p[c][i] = lut[rgb[i * 3 + c]];
  }
  return out;
}

// Linear sRGB to XYB (the opsin absorbance mix, cube root), shifted and
// scaled so that every channel is positive and of similar range.
inline Planes PositiveXyb(const Planes& linear) {
  constexpr double kM[9] = {0.30,
                            1.0 - 0.078 - 0.30,
                            0.078,
                            0.23,
                            1.0 - 0.078 - 0.23,
                            0.078,
                            0.24342268924547819,
                            0.20476744424496821,
                            1.0 - 0.24342268924547819 - 0.20476744424496821};
  constexpr double kBias = 0.0037930732552754493;
  const double bias_root = std::cbrt(kBias);
  Planes out = linear;
  for (size_t i = 0; i < linear.p[0].size(); ++i) {
    const double r = linear.p[0][i], g = linear.p[1][i], b = linear.p[2][i];
    double m[3];
    for (int k = 0; k < 3; ++k) {
      const double mixed =
          kM[k * 3] * r + kM[k * 3 + 1] * g + kM[k * 3 + 2] * b + kBias;
      m[k] = std::cbrt(std::max(mixed, 0.0)) - bias_root;
    }
    const double x = 0.5 * (m[0] - m[1]), y = 0.5 * (m[0] + m[1]), bb = m[2];
    out.p[0][i] = float(x * 14.0 + 0.42);
    out.p[1][i] = float(y + 0.01);
    out.p[2][i] = float(bb - y + 0.55);
  }
  return out;
}

// Half the size, each pixel the mean of a 2x2 block (edges repeated).
inline Planes Halve(const Planes& in) {
  Planes out{(in.width + 1) / 2, (in.height + 1) / 2, {}};
  for (int c = 0; c < 3; ++c) {
    out.p[c].resize(size_t(out.width) * out.height);
    for (int y = 0; y < out.height; ++y) {
      for (int x = 0; x < out.width; ++x) {
        float sum = 0;
        for (int dy = 0; dy < 2; ++dy) {
          for (int dx = 0; dx < 2; ++dx) {
            sum += in.at(c, std::min(x * 2 + dx, in.width - 1),
                         std::min(y * 2 + dy, in.height - 1));
          }
        }
        out.at(c, x, y) = sum * 0.25f;
      }
    }
  }
  return out;
}

inline int Mirror(int i, int n) {
  while (i < 0 || i >= n) i = i < 0 ? -i - 1 : 2 * n - i - 1;
  return i;
}

// Gaussian blur of sigma 1.5, separable, mirrored at the edges.
inline Planes Blur(const Planes& in) {
  constexpr int kRadius = 6;
  std::array<float, 2 * kRadius + 1> k;
  float total = 0;
  for (int i = -kRadius; i <= kRadius; ++i) {
    k[i + kRadius] = std::exp(-i * i / (2 * 1.5f * 1.5f));
    total += k[i + kRadius];
  }
  for (float& v : k) v /= total;
  Planes tmp = in, out = in;
  for (int c = 0; c < 3; ++c) {
    for (int y = 0; y < in.height; ++y) {
      for (int x = 0; x < in.width; ++x) {
        float sum = 0;
        for (int i = -kRadius; i <= kRadius; ++i) {
          sum += k[i + kRadius] * in.at(c, Mirror(x + i, in.width), y);
        }
        tmp.at(c, x, y) = sum;
      }
    }
    for (int y = 0; y < in.height; ++y) {
      for (int x = 0; x < in.width; ++x) {
        float sum = 0;
        for (int i = -kRadius; i <= kRadius; ++i) {
          sum += k[i + kRadius] * tmp.at(c, x, Mirror(y + i, in.height));
        }
        out.at(c, x, y) = sum;
      }
    }
  }
  return out;
}

inline Planes Product(const Planes& a, const Planes& b) {
  Planes out = a;
  for (int c = 0; c < 3; ++c) {
    for (size_t i = 0; i < a.p[c].size(); ++i) out.p[c][i] *= b.p[c][i];
  }
  return out;
}

// The score of distorted against original, both linear sRGB of one size.
inline double Ssimulacra2(Planes original, Planes distorted) {
  // Per scale: 3 channels x (2 SSIM norms + 4 edge terms).
  std::vector<std::array<double, 18>> scales;
  for (int scale = 0; scale < 6; ++scale) {
    if (original.width < 8 || original.height < 8) break;
    if (scale > 0) {
      original = Halve(original);
      distorted = Halve(distorted);
    }
    const Planes a = PositiveXyb(original), b = PositiveXyb(distorted);
    const Planes mu1 = Blur(a), mu2 = Blur(b);
    const Planes s11 = Blur(Product(a, a)), s22 = Blur(Product(b, b)),
                 s12 = Blur(Product(a, b));
    std::array<double, 18> terms{};
    const double n = double(a.width) * a.height;
    for (int c = 0; c < 3; ++c) {
      double ssim1 = 0, ssim4 = 0, ring1 = 0, ring4 = 0, blur1 = 0, blur4 = 0;
      for (size_t i = 0; i < a.p[c].size(); ++i) {
        const double m1 = mu1.p[c][i], m2 = mu2.p[c][i];
        const double num_m = 1.0 - (m1 - m2) * (m1 - m2);
        const double num_s = 2 * (s12.p[c][i] - m1 * m2) + 0.0009;
        const double den_s =
            (s11.p[c][i] - m1 * m1) + (s22.p[c][i] - m2 * m2) + 0.0009;
        const double d = std::max(1.0 - num_m * num_s / den_s, 0.0);
        ssim1 += d;
        ssim4 += d * d * d * d;
        const double edge = (1.0 + std::abs(b.p[c][i] - m2)) /
                                (1.0 + std::abs(a.p[c][i] - m1)) -
                            1.0;
        const double ringing = std::max(edge, 0.0), lost = std::max(-edge, 0.0);
        ring1 += ringing;
        ring4 += ringing * ringing * ringing * ringing;
        blur1 += lost;
        blur4 += lost * lost * lost * lost;
      }
      terms[c * 6 + 0] = ssim1 / n;
      terms[c * 6 + 1] = std::sqrt(std::sqrt(ssim4 / n));
      terms[c * 6 + 2] = ring1 / n;
      terms[c * 6 + 3] = std::sqrt(std::sqrt(ring4 / n));
      terms[c * 6 + 4] = blur1 / n;
      terms[c * 6 + 5] = std::sqrt(std::sqrt(blur4 / n));
    }
    scales.push_back(terms);
  }
  // The published weights, in the order channel, scale, norm, then the
  // SSIM term, the ringing term and the blurring term.
  static constexpr double kWeights[108] = {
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

}  // namespace brevalo::bench
