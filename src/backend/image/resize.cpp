#include "backend/image/resize.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

// How a resize runs. Each axis maps output pixel i to the source interval
// [offset + i * scale, offset + (i + 1) * scale). When shrinking by a large
// factor the source is first averaged over k x k blocks (a box filter, exact
// and cheap), keeping at least kReduceGap times the output size so that the
// Lanczos filter still does the final, anti-aliased step. The Lanczos step is
// separable, with weights computed once per output column and row: first the
// vertical pass (output row j from a few box rows, a long contiguous multiply-
// add that runs four floats at a time), then the horizontal pass. Box rows are
// made on demand into a small ring, so memory stays at a few rows whatever the
// picture's size. kRGBA is premultiplied while it is averaged and filtered,
// and divided back at the end.

namespace brevalo::image {
namespace {

constexpr double kReduceGap = 3.0;

using v4f = float __attribute__((vector_size(16)));

inline v4f Load4(const float* p) {
  v4f v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline void Store4(float* p, v4f v) { std::memcpy(p, &v, sizeof v); }

double Sinc(double x) {
  if (x == 0) return 1;
  x *= std::numbers::pi;
  return std::sin(x) / x;
}

double Lanczos3(double x) {
  x = std::abs(x);
  return x < 3 ? Sinc(x) * Sinc(x / 3) : 0;
}

// Keys' cubic with a = -0.5 (Catmull-Rom).
double Bicubic(double x) {
  x = std::abs(x);
  if (x < 1) return (1.5 * x - 2.5) * x * x + 1;
  if (x < 2) return ((-0.5 * x + 2.5) * x - 4) * x + 2;
  return 0;
}

struct Axis {
  int src_len;    // source pixels
  int out_len;    // output pixels
  double scale;   // source pixels per output pixel
  double offset;  // source position of output pixel 0's leading edge
};

// Per output pixel: the first source pixel and `taps` normalised weights
// (zero-padded, so every output uses the same count and start + taps never
// passes the source's end).
struct Weights {
  int taps = 0;
  std::vector<int> start;
  std::vector<float> w;  // out_len * taps
};

Weights MakeWeights(const Axis& axis, Filter filter) {
  const double radius = filter == Filter::kLanczos3 ? 3 : 2;
  const double stretch = std::max(axis.scale, 1.0);  // widened when shrinking
  const double support = radius * stretch;
  Weights out;
  out.taps = std::min(axis.src_len, int(std::ceil(support)) * 2 + 1);
  out.start.resize(axis.out_len);
  out.w.assign(size_t(axis.out_len) * out.taps, 0.0f);
  std::vector<double> tmp(out.taps);
  for (int i = 0; i < axis.out_len; ++i) {
    const double centre = axis.offset + (i + 0.5) * axis.scale;
    // Pixels whose centres lie strictly within the support.
    int lo = std::max(0, int(std::ceil(centre - support - 0.5)));
    int hi =
        std::min(axis.src_len, int(std::floor(centre + support - 0.5)) + 1);
    hi = std::min(hi, lo + out.taps);
    if (hi <= lo) {  // the centre lies outside the source: take the edge
      lo = std::clamp(int(centre), 0, axis.src_len - 1);
      hi = lo + 1;
    }
    double sum = 0;
    for (int j = lo; j < hi; ++j) {
      const double x = (j + 0.5 - centre) / stretch;
      tmp[j - lo] = filter == Filter::kLanczos3 ? Lanczos3(x) : Bicubic(x);
      sum += tmp[j - lo];
    }
    const int start = std::min(lo, axis.src_len - out.taps);
    out.start[i] = start;
    float* w = &out.w[size_t(i) * out.taps];
    if (std::abs(sum) < 1e-9) {
      const int nearest = std::clamp(int(centre), lo, hi - 1);
      w[nearest - start] = 1;
      continue;
    }
    for (int j = lo; j < hi; ++j) w[j - start] = float(tmp[j - lo] / sum);
  }
  return out;
}

int BoxFactor(double scale) {
  return std::max(1, int(std::floor(scale / kReduceGap)));
}

using v4u8 = uint8_t __attribute__((vector_size(4)));
using v8u8 = uint8_t __attribute__((vector_size(8)));
using v4u16 = uint16_t __attribute__((vector_size(8)));
using v8u16 = uint16_t __attribute__((vector_size(16)));
using v4i32 = int32_t __attribute__((vector_size(16)));

template <typename V, typename T>
inline V LoadAs(const T* p) {
  V v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Rows of the source averaged over kx x ky blocks, as premultiplied floats
// (0..255), restricted to box columns [col_begin, col_end). Sums are exact
// integers: 16-bit for grey and RGB (ky <= 257 rows of 255), 32-bit for
// premultiplied RGBA and taller blocks.
class BoxRows {
 public:
  BoxRows(const Picture& src, int kx, int ky, int col_begin, int col_end)
      : src_(src),
        ch_(BytesPerPixel(src.layout)),
        kx_(kx),
        ky_(ky),
        x0_(col_begin * kx),
        x1_(std::min(src.width, col_end * kx)),
        col_begin_(col_begin),
        col_end_(col_end),
        narrow_(ch_ != 4 && ky <= 257) {
    const size_t n = size_t(x1_ - x0_) * ch_ + 16;  // + room for wide loads
    if (narrow_) {
      sums16_.resize(n);
    } else {
      sums32_.resize(n);
    }
  }

  // Box row b into out (col_end - col_begin pixels, plus one float that may
  // be overwritten).
  void Make(int b, float* out) {
    const int y0 = b * ky_, y1 = std::min(src_.height, y0 + ky_);
    if (kx_ == 1 && ky_ == 1) {
      Convert(src_.row(y0) + size_t(x0_) * ch_, out);
    } else if (narrow_) {
      SumRows16(y0, y1);
      if (ch_ == 3) {
        SumColumns<3>(sums16_.data(), y1 - y0, out);
      } else {
        SumColumns<1>(sums16_.data(), y1 - y0, out);
      }
    } else {
      SumRows32(y0, y1);
      if (ch_ == 4) {
        SumColumns<4>(sums32_.data(), y1 - y0, out);
      } else if (ch_ == 3) {
        SumColumns<3>(sums32_.data(), y1 - y0, out);
      } else {
        SumColumns<1>(sums32_.data(), y1 - y0, out);
      }
    }
  }

 private:
  size_t Samples() const { return size_t(x1_ - x0_) * ch_; }

  // Grey and RGB: plain conversion. RGBA: premultiplied.
  void Convert(const uint8_t* in, float* out) const {
    const size_t n = Samples();
    if (ch_ == 4) {
      for (size_t i = 0; i < n; i += 4) {
        const v4f p = __builtin_convertvector(LoadAs<v4u8>(in + i), v4f);
        const float k = p[3] * (1.0f / 255);
        Store4(out + i, p * v4f{k, k, k, 1});
      }
      return;
    }
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
      Store4(out + i, __builtin_convertvector(LoadAs<v4u8>(in + i), v4f));
    }
    for (; i < n; ++i) out[i] = in[i];
  }

  void SumRows16(int y0, int y1) {
    const size_t n = Samples();
    uint16_t* sums = sums16_.data();
    std::fill(sums16_.begin(), sums16_.end(), 0);
    for (int y = y0; y < y1; ++y) {
      const uint8_t* row = src_.row(y) + size_t(x0_) * ch_;
      size_t i = 0;
      for (; i + 8 <= n; i += 8) {
        const v8u16 acc = LoadAs<v8u16>(sums + i) +
                          __builtin_convertvector(LoadAs<v8u8>(row + i), v8u16);
        std::memcpy(sums + i, &acc, sizeof acc);
      }
      for (; i < n; ++i) sums[i] += row[i];
    }
  }

  void SumRows32(int y0, int y1) {
    const size_t n = Samples();
    int32_t* sums = sums32_.data();
    std::fill(sums32_.begin(), sums32_.end(), 0);
    for (int y = y0; y < y1; ++y) {
      const uint8_t* row = src_.row(y) + size_t(x0_) * ch_;
      if (ch_ != 4) {
        for (size_t i = 0; i < n; ++i) sums[i] += row[i];
        continue;
      }
      for (size_t i = 0; i < n; i += 4) {
        const v4i32 p = __builtin_convertvector(LoadAs<v4u8>(row + i), v4i32);
        const v4i32 acc =
            LoadAs<v4i32>(sums + i) + p * v4i32{p[3], p[3], p[3], 1};
        std::memcpy(sums + i, &acc, sizeof acc);
      }
    }
  }

  // Adds up kx columns of the row sums per box pixel and scales to 0..255.
  template <int kCh, typename Sum>
  void SumColumns(const Sum* sums, int rows, float* out) const {
    const int width = x1_ - x0_;
    // Premultiplied colour sums carry a factor of 255.
    const float colour = ch_ == 4 ? 1.0f / 255 : 1.0f;
    const float full = 1.0f / float(kx_ * rows);
    for (int bx = col_begin_; bx < col_end_; ++bx) {
      const int sx0 = bx * kx_ - x0_, sx1 = std::min(width, sx0 + kx_);
      const float inv =
          sx1 - sx0 == kx_ ? full : 1.0f / float((sx1 - sx0) * rows);
      float* o = out + size_t(bx - col_begin_) * kCh;
      if constexpr (kCh == 1) {
        int64_t s = 0;
        for (int x = sx0; x < sx1; ++x) s += sums[x];
        o[0] = float(s) * inv;
      } else {
        // Floats: the sums of very large blocks would overflow 32 bits.
        v4f acc = {0, 0, 0, 0};
        for (int x = sx0; x < sx1; ++x) {
          if constexpr (sizeof(Sum) == 2) {
            acc += __builtin_convertvector(LoadAs<v4u16>(sums + x * kCh), v4f);
          } else {
            acc += __builtin_convertvector(LoadAs<v4i32>(sums + x * kCh), v4f);
          }
        }
        const float ic = inv * colour;
        Store4(o, acc * v4f{ic, ic, ic, inv});
      }
    }
  }

  const Picture& src_;
  const int ch_, kx_, ky_;
  const int x0_, x1_;  // source columns read
  const int col_begin_, col_end_;
  const bool narrow_;
  std::vector<uint16_t> sums16_;
  std::vector<int32_t> sums32_;
};

// out[i] = sum over t of w[t] * rows[t][i], for i < n (n a multiple of 8).
void VerticalPass(const float* const* rows, const float* w, int taps, size_t n,
                  float* __restrict out) {
  for (size_t i = 0; i < n; i += 8) {
    v4f a0 = {0, 0, 0, 0}, a1 = a0;
    for (int t = 0; t < taps; ++t) {
      a0 += w[t] * Load4(rows[t] + i);
      a1 += w[t] * Load4(rows[t] + i + 4);
    }
    Store4(out + i, a0);
    Store4(out + i + 4, a1);
  }
}

inline uint8_t ToByte(float v) {
  return uint8_t(std::clamp(v, 0.0f, 255.0f) + 0.5f);
}

// One output row from one vertically filtered row (in, ch floats a pixel,
// starting at source column `first`; padded by 4 floats).
template <int kCh>
void HorizontalPass(const float* in, int first, const Weights& wx,
                    uint8_t* out) {
  const int taps = wx.taps;
  const int out_len = int(wx.start.size());
  for (int x = 0; x < out_len; ++x) {
    const float* w = &wx.w[size_t(x) * taps];
    const float* p = in + size_t(wx.start[x] - first) * kCh;
    uint8_t* o = out + size_t(x) * kCh;
    if constexpr (kCh == 1) {
      float s = 0;
      for (int t = 0; t < taps; ++t) s += w[t] * p[t];
      o[0] = ToByte(s);
    } else {
      v4f acc = {0, 0, 0, 0};
      for (int t = 0; t < taps; ++t) acc += w[t] * Load4(p + t * kCh);
      if constexpr (kCh == 4) {
        const float a = acc[3];
        if (a < 0.5f) {  // rounds to fully transparent
          o[0] = o[1] = o[2] = o[3] = 0;
          continue;
        }
        const float k = 255.0f / std::min(a, 255.0f);
        for (int c = 0; c < 3; ++c) o[c] = ToByte(std::min(acc[c], a) * k);
        o[3] = ToByte(a);
      } else {
        for (int c = 0; c < 3; ++c) o[c] = ToByte(acc[c]);
      }
    }
  }
}

bool ValidTarget(const Picture& src, int width, int height) {
  if (width < 1 || height < 1 || src.width < 1 || src.height < 1) return false;
  if (src.pixels.size() != src.stride() * size_t(src.height)) return false;
  return uint64_t(width) * uint64_t(height) * BytesPerPixel(src.layout) <=
         kMaxDecodedBytes;
}

// Output width x height from the source area that the two axes describe.
Picture Scale(const Picture& src, const Axis& ax, const Axis& ay,
              Filter filter) {
  const int ch = BytesPerPixel(src.layout);
  const int kx = BoxFactor(ax.scale), ky = BoxFactor(ay.scale);
  const Axis bx{(src.width + kx - 1) / kx, ax.out_len, ax.scale / kx,
                ax.offset / kx};
  const Axis by{(src.height + ky - 1) / ky, ay.out_len, ay.scale / ky,
                ay.offset / ky};
  const Weights wx = MakeWeights(bx, filter);
  const Weights wy = MakeWeights(by, filter);

  // Box columns that the horizontal pass reads.
  const int col_begin = wx.start.front();
  const int col_end = wx.start.back() + wx.taps;
  BoxRows box(src, kx, ky, col_begin, col_end);
  const size_t row_floats = size_t(col_end - col_begin) * ch;
  const size_t padded = (row_floats + 4 + 7) / 8 * 8;

  // A ring of box rows: row r lives in slot r % taps.
  std::vector<float> ring(padded * wy.taps, 0.0f);
  std::vector<const float*> rows(wy.taps);
  std::vector<float> line(padded, 0.0f);
  int next_row = 0;

  Picture out;
  out.width = ax.out_len;
  out.height = ay.out_len;
  out.layout = src.layout;
  out.icc_profile = src.icc_profile;
  out.pixels.resize(out.stride() * size_t(out.height));
  for (int y = 0; y < out.height; ++y) {
    const int first = wy.start[y];
    next_row = std::max(next_row, first);
    for (; next_row < first + wy.taps; ++next_row) {
      box.Make(next_row, &ring[size_t(next_row % wy.taps) * padded]);
    }
    for (int t = 0; t < wy.taps; ++t) {
      rows[t] = &ring[size_t((first + t) % wy.taps) * padded];
    }
    VerticalPass(rows.data(), &wy.w[size_t(y) * wy.taps], wy.taps, padded,
                 line.data());
    switch (ch) {
      case 1:
        HorizontalPass<1>(line.data(), col_begin, wx, out.row(y));
        break;
      case 3:
        HorizontalPass<3>(line.data(), col_begin, wx, out.row(y));
        break;
      default:
        HorizontalPass<4>(line.data(), col_begin, wx, out.row(y));
    }
  }
  return out;
}

// round(a * b / c) for positive values.
int64_t MulDivRound(int64_t a, int64_t b, int64_t c) {
  return (2 * a * b + c) / (2 * c);
}

}  // namespace

Picture ResampleWith(const Picture& src, int width, int height, Filter filter) {
  if (!ValidTarget(src, width, height)) return {};
  const Axis ax{src.width, width, double(src.width) / width, 0};
  const Axis ay{src.height, height, double(src.height) / height, 0};
  return Scale(src, ax, ay, filter);
}

Picture Resample(const Picture& src, int width, int height) {
  return ResampleWith(src, width, height, Filter::kLanczos3);
}

Picture Fill(const Picture& src, int width, int height) {
  if (!ValidTarget(src, width, height)) return {};
  // The covering size: one side exact, the other at least as large.
  int64_t cover_w = width, cover_h = height;
  if (int64_t(width) * src.height >= int64_t(height) * src.width) {
    cover_h =
        std::max<int64_t>(height, MulDivRound(src.height, width, src.width));
  } else {
    cover_w =
        std::max<int64_t>(width, MulDivRound(src.width, height, src.height));
  }
  const double sx = double(src.width) / double(cover_w);
  const double sy = double(src.height) / double(cover_h);
  const Axis ax{src.width, width, sx, double((cover_w - width) / 2) * sx};
  const Axis ay{src.height, height, sy, double((cover_h - height) / 2) * sy};
  return Scale(src, ax, ay, Filter::kLanczos3);
}

Picture Fit(const Picture& src, int width, int height) {
  if (src.width <= width && src.height <= height) return src;
  if (!ValidTarget(src, width, height)) return {};
  int64_t w = width, h = height;
  if (int64_t(width) * src.height <= int64_t(height) * src.width) {
    h = std::clamp<int64_t>(MulDivRound(src.height, width, src.width), 1,
                            height);
  } else {
    w = std::clamp<int64_t>(MulDivRound(src.width, height, src.height), 1,
                            width);
  }
  return Resample(src, int(w), int(h));
}

Picture CutOut(const Picture& src, const CropRect& rect) {
  const int x0 = std::clamp(rect.x, 0, src.width);
  const int y0 = std::clamp(rect.y, 0, src.height);
  const int x1 =
      int(std::clamp<int64_t>(int64_t(rect.x) + rect.width, x0, src.width));
  const int y1 =
      int(std::clamp<int64_t>(int64_t(rect.y) + rect.height, y0, src.height));
  Picture out;
  out.layout = src.layout;
  if (x1 <= x0 || y1 <= y0) return out;
  out.width = x1 - x0;
  out.height = y1 - y0;
  out.icc_profile = src.icc_profile;
  out.pixels.resize(out.stride() * size_t(out.height));
  const int bpp = BytesPerPixel(src.layout);
  for (int y = 0; y < out.height; ++y) {
    std::memcpy(out.row(y), src.row(y0 + y) + size_t(x0) * bpp, out.stride());
  }
  return out;
}

}  // namespace brevalo::image
