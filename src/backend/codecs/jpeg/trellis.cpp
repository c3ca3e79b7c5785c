#include "backend/codecs/jpeg/trellis.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace brevalo::basic::jpeg {

const std::array<uint8_t, 64> kZigZag = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
    12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
    35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
    58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

namespace {

constexpr int kEob = 0x00;
constexpr int kZrl = 0xF0;
// Baseline AC values of 8-bit samples take at most 10 bits.
constexpr int kMaxAc = 1023;
constexpr int kMaxDc = 2047;

int SizeOf(int magnitude) { return std::bit_width(unsigned(magnitude)); }

// magnitude with the sign of x, without a branch (the signs of a block's
// coefficients are as good as random).
inline int16_t Signed(int magnitude, float x) {
  const int negative = int(std::signbit(x));
  return int16_t((magnitude ^ -negative) + negative);
}

// Rounded half away from zero, as libjpeg rounds (without a library call:
// this runs for every coefficient).
inline int Rounded(float x) { return Signed(int(std::fabs(x) + 0.5f), x); }

}  // namespace

void CountAcSymbols(const int16_t* block, AcCounts* counts) {
  int run = 0;
  for (int k = 1; k < 64; ++k) {
    const int v = block[kZigZag[k]];
    if (v == 0) {
      ++run;
      continue;
    }
    for (; run >= 16; run -= 16) ++(*counts)[kZrl];
    ++(*counts)[(run << 4) | SizeOf(std::abs(v))];
    run = 0;
  }
  if (run > 0) ++(*counts)[kEob];
}

AcBits BitsFromCounts(const AcCounts& counts) {
  double total = 0;
  for (uint32_t c : counts) total += c;
  AcBits bits;
  for (size_t s = 0; s < bits.size(); ++s) {
    const double share = std::max(double(counts[s]), 0.5) / (total + 0.5);
    bits[s] = float(std::clamp(-std::log2(share), 1.0, 16.0));
  }
  return bits;
}

Steps StepsOf(const uint16_t* quant) {
  Steps steps;
  for (int i = 0; i < 64; ++i) steps[size_t(i)] = 1.f / float(quant[i]);
  return steps;
}

void QuantiseBlock(const float* dct, const Steps& inverse, const AcBits& bits,
                   float lambda, int16_t* out) {
  out[0] = int16_t(std::clamp(Rounded(dct[0] * inverse[0]), -kMaxDc, kMaxDc));
  // Per zig-zag position: the value in quantiser steps, its rounded
  // magnitude, and the error of coding everything up to it as zero.
  float steps[64];
  int rounded[64];
  float zeroed[64];  // zeroed[k]: sum of squared steps over 1..k
  zeroed[0] = 0;
  for (int k = 1; k < 64; ++k) {
    const int n = kZigZag[k];
    steps[k] = dct[n] * inverse[n];
    rounded[k] = std::min(int(std::fabs(steps[k]) + 0.5f), kMaxAc);
    zeroed[k] = zeroed[k - 1] + steps[k] * steps[k];
    out[n] = 0;
  }
  if (lambda <= 0) {
    for (int k = 1; k < 64; ++k) {
      out[kZigZag[k]] = Signed(rounded[k], steps[k]);
    }
    return;
  }

  // Nodes: 0 is the start (the DC coefficient), then each position whose
  // rounded value is nonzero; a coefficient that rounds to zero stays zero.
  int position[64];
  float cost[64];
  int from[64];
  int value[64];
  int nodes = 1;
  position[0] = 0;
  cost[0] = 0;
  for (int k = 1; k < 64; ++k) {
    if (rounded[k] == 0) continue;
    const float a = std::fabs(steps[k]);
    float best = std::numeric_limits<float>::max();
    int best_from = 0, best_value = rounded[k];
    for (int v = rounded[k]; v >= std::max(1, rounded[k] - 1); --v) {
      const int size = SizeOf(v);
      const float error = (a - float(v)) * (a - float(v));
      for (int j = 0; j < nodes; ++j) {
        const int run = k - position[j] - 1;
        const float rate = float(run >> 4) * bits[kZrl] +
                           bits[((run & 15) << 4) | size] + float(size);
        const float c = cost[j] + (zeroed[k - 1] - zeroed[position[j]]) +
                        error + lambda * rate;
        if (c < best) best = c, best_from = j, best_value = v;
      }
    }
    position[nodes] = k;
    cost[nodes] = best;
    from[nodes] = best_from;
    value[nodes] = best_value;
    ++nodes;
  }
  // The block ends after its last nonzero node, with an end of block
  // unless that node is the last coefficient.
  float best = std::numeric_limits<float>::max();
  int last = 0;
  for (int j = 0; j < nodes; ++j) {
    const float c = cost[j] + (zeroed[63] - zeroed[position[j]]) +
                    (position[j] < 63 ? lambda * bits[kEob] : 0.f);
    if (c < best) best = c, last = j;
  }
  for (int j = last; j != 0; j = from[j]) {
    const int k = position[j];
    out[kZigZag[k]] = Signed(value[j], steps[k]);
  }
}

}  // namespace brevalo::basic::jpeg
