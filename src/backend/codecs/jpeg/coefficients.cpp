#include "backend/codecs/jpeg/coefficients.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "backend/codecs/jpeg/trellis.h"

namespace brevalo::basic::jpeg {
namespace {

using image::Picture;
using image::PixelLayout;

// Row u of the 8-point DCT basis with the JPEG standard's scaling:
// F(u) = C(u)/2 * sum f(x) cos((2x+1)u pi/16), C(0) = 1/sqrt(2).
struct DctBasis {
  float m[8][8];
  DctBasis() {
    for (int u = 0; u < 8; ++u) {
      const double c = u == 0 ? std::numbers::sqrt2 / 2 : 1.0;
      for (int x = 0; x < 8; ++x) {
        m[u][x] =
            float(c / 2 * std::cos((2 * x + 1) * u * std::numbers::pi / 16));
      }
    }
  }
};

const DctBasis kBasis;
const AcBits kNoBits{};
constexpr int kStatisticsRowStep = 4;

// The 8-point DCT of in[0], in[step], ... into out[0], out[step], ...:
// the basis is symmetric for even frequencies and antisymmetric for odd
// ones, so each half needs only the sums or the differences of mirrored
// samples.
inline void Dct8(const float* in, size_t in_step, float* out, size_t out_step) {
  float sum[4], diff[4];
  for (int k = 0; k < 4; ++k) {
    const float a = in[k * in_step], b = in[(7 - k) * in_step];
    sum[k] = a + b;
    diff[k] = a - b;
  }
  for (int u = 0; u < 8; ++u) {
    const float* half = u % 2 == 0 ? sum : diff;
    out[u * out_step] = kBasis.m[u][0] * half[0] + kBasis.m[u][1] * half[1] +
                        kBasis.m[u][2] * half[2] + kBasis.m[u][3] * half[3];
  }
}

// The 2-D DCT of the 8x8 samples at in (rows stride apart) into out
// (natural order: vertical frequency by row).
void ForwardDct(const float* in, size_t stride, float* out) {
  float rows[64];
  for (int y = 0; y < 8; ++y) Dct8(in + y * stride, 1, rows + y * 8, 1);
  for (int u = 0; u < 8; ++u) Dct8(rows + u, 8, out + u, 8);
}

inline float Premultiplied(unsigned c, unsigned a) {
  return float(c * a) * (1.f / 255.f);
}

// A level-shifted sample (-128 to 128) rounded to a whole value, as an
// 8-bit sample would hold it.
inline float Whole(float shifted) {
  return float(int(shifted + 128.5f)) - 128.f;
}

// Level-shifted YCbCr (ITU-T T.871) into out[0..2][x], each rounded to a
// whole value as libjpeg's 8-bit samples are: at equal SSIMULACRA 2 that
// gave up to 2% fewer bytes than keeping the fractions (bench/README.md).
inline void ToYCbCr(float r, float g, float b, float* const* out, size_t x) {
  out[0][x] = Whole(0.299f * r + 0.587f * g + 0.114f * b - 128.f);
  out[1][x] = Whole(-0.168736f * r - 0.331264f * g + 0.5f * b);
  out[2][x] = Whole(0.5f * r - 0.418688f * g - 0.081312f * b);
}

// The level-shifted Y, Cb and Cr samples of one MCU row at the picture's
// resolution, padded to whole MCUs, then chroma averaged over 2x2 squares
// when subsampled.
class Strip {
 public:
  Strip(const Picture& picture, const BlockLayout& layout)
      : picture_(picture),
        layout_(layout),
        scale_(layout.components == 3 && layout.subsample_chroma ? 2 : 1),
        width_(size_t(layout.blocks_wide[0]) * 8),
        height_(8 * scale_) {
    for (int c = 0; c < layout.components; ++c) {
      planes_[c].resize(width_ * height_);
    }
  }

  void Load(int mcu_row) {
    const bool alpha = picture_.layout == PixelLayout::kRGBA;
    for (int y = 0; y < height_; ++y) {
      const int sy = std::min(mcu_row * height_ + y, picture_.height - 1);
      const uint8_t* src = picture_.row(sy);
      float* out[3] = {};
      for (int c = 0; c < layout_.components; ++c) {
        out[c] = planes_[c].data() + y * width_;
      }
      const size_t inside = size_t(picture_.width);
      if (layout_.components == 1) {
        for (size_t x = 0; x < inside; ++x) out[0][x] = float(src[x]) - 128.f;
      } else if (alpha) {
        for (size_t x = 0; x < inside; ++x) {
          const uint8_t* p = src + x * 4;
          ToYCbCr(Premultiplied(p[0], p[3]), Premultiplied(p[1], p[3]),
                  Premultiplied(p[2], p[3]), out, x);
        }
      } else {
        for (size_t x = 0; x < inside; ++x) {
          const uint8_t* p = src + x * 3;
          ToYCbCr(p[0], p[1], p[2], out, x);
        }
      }
      // The padding repeats the last column.
      for (int c = 0; c < layout_.components; ++c) {
        std::fill(out[c] + inside, out[c] + width_, out[c][inside - 1]);
      }
    }
    if (scale_ == 2) {
      // In place: the mean of each 2x2 square goes to the top-left quarter.
      for (int c = 1; c < 3; ++c) {
        float* plane = planes_[c].data();
        for (int y = 0; y < 8; ++y) {
          const float* a = plane + 2 * y * width_;
          const float* b = a + width_;
          float* o = plane + y * width_;
          for (size_t x = 0; x < width_ / 2; ++x) {
            o[x] = 0.25f * (a[2 * x] + a[2 * x + 1] + b[2 * x] + b[2 * x + 1]);
          }
        }
      }
    }
  }

  // Calls fn(component, block_row_in_strip, block_column, dct) for every
  // block of the loaded row.
  template <typename Fn>
  void ForEachBlock(Fn&& fn) const {
    float dct[64];
    for (int c = 0; c < layout_.components; ++c) {
      const int rows = c == 0 ? scale_ : 1;
      for (int by = 0; by < rows; ++by) {
        for (int bx = 0; bx < layout_.blocks_wide[c]; ++bx) {
          ForwardDct(planes_[c].data() + by * 8 * width_ + bx * 8, width_, dct);
          fn(c, by, bx, dct);
        }
      }
    }
  }

 private:
  const Picture& picture_;
  const BlockLayout& layout_;
  int scale_;
  size_t width_;
  int height_;
  std::vector<float> planes_[3];
};

}  // namespace

BlockLayout LayoutOf(const Picture& picture, bool subsample_chroma) {
  BlockLayout layout;
  layout.components = picture.layout == PixelLayout::kGray ? 1 : 3;
  layout.subsample_chroma = layout.components == 3 && subsample_chroma;
  const int mcu = layout.subsample_chroma ? 16 : 8;
  const int mcu_cols = (picture.width + mcu - 1) / mcu;
  layout.mcu_rows = (picture.height + mcu - 1) / mcu;
  for (int c = 0; c < layout.components; ++c) {
    const int scale = c == 0 && layout.subsample_chroma ? 2 : 1;
    layout.blocks_wide[c] = mcu_cols * scale;
    layout.blocks_high[c] = layout.mcu_rows * scale;
  }
  return layout;
}

void QuantisePicture(const Picture& picture, const BlockLayout& layout,
                     const uint16_t* luma, const uint16_t* chroma, float lambda,
                     BlockRows* out) {
  Strip strip(picture, layout);
  const Steps luma_steps = StepsOf(luma), chroma_steps = StepsOf(chroma);
  const Steps* quant[3] = {&luma_steps, &chroma_steps, &chroma_steps};
  const auto block_row = [&](int mcu_row, int c, int by) {
    return mcu_row * (c == 0 && layout.subsample_chroma ? 2 : 1) + by;
  };
  if (lambda <= 0) {
    for (int r = 0; r < layout.mcu_rows; ++r) {
      strip.Load(r);
      strip.ForEachBlock([&](int c, int by, int bx, const float* dct) {
        QuantiseBlock(dct, *quant[c], kNoBits, 0,
                      out->Row(c, block_row(r, c, by)) + bx * 64);
      });
    }
    return;
  }
  // Luma has its own AC table; both chroma components share one.
  // The code lengths come from every fourth MCU row: enough blocks for
  // their shares, for a quarter of the work.
  AcCounts counts[2] = {};
  for (int r = 0; r < layout.mcu_rows; r += kStatisticsRowStep) {
    strip.Load(r);
    strip.ForEachBlock([&](int c, int, int, const float* dct) {
      int16_t block[64];
      QuantiseBlock(dct, *quant[c], kNoBits, 0, block);
      CountAcSymbols(block, &counts[c == 0 ? 0 : 1]);
    });
  }
  const AcBits bits[2] = {BitsFromCounts(counts[0]), BitsFromCounts(counts[1])};
  for (int r = 0; r < layout.mcu_rows; ++r) {
    strip.Load(r);
    strip.ForEachBlock([&](int c, int by, int bx, const float* dct) {
      QuantiseBlock(dct, *quant[c], bits[c == 0 ? 0 : 1], lambda,
                    out->Row(c, block_row(r, c, by)) + bx * 64);
    });
  }
}

}  // namespace brevalo::basic::jpeg
