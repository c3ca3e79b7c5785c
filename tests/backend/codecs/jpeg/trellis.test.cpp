#include "backend/codecs/jpeg/trellis.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

namespace brevalo::basic::jpeg {
namespace {

constexpr uint16_t kFlat[64] = {
    10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10,
    10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10,
    10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10,
    10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10};

// Code lengths of a made-up table: short codes for short runs and small
// sizes, as in photographs.
AcBits SomeBits() {
  AcBits bits;
  for (int s = 0; s < 256; ++s) bits[s] = float(2 + (s >> 4) + (s & 15) / 2);
  bits[0x00] = 3;  // end of block
  bits[0xF0] = 9;  // run of 16
  return bits;
}

// D + lambda * R of a quantised block (natural order), from the baseline
// run/size coding as ITU-T T.81 defines it, written apart from the
// encoder's dynamic programme.
double Cost(const float* dct, const uint16_t* quant, const int16_t* q,
            const AcBits& bits, double lambda) {
  double distortion = 0, rate = 0;
  int run = 0;
  for (int k = 1; k < 64; ++k) {
    const int n = kZigZag[k];
    const double e = dct[n] / quant[n] - q[n];
    distortion += e * e;
    if (q[n] == 0) {
      ++run;
      continue;
    }
    const int size = std::bit_width(unsigned(std::abs(q[n])));
    rate += (run / 16) * bits[0xF0] + bits[(run % 16) << 4 | size] + size;
    run = 0;
  }
  if (run > 0) rate += bits[0x00];
  return distortion + lambda * rate;
}

TEST(TrellisTest, WithoutLambdaEveryCoefficientIsRounded) {
  float dct[64] = {};
  dct[0] = -104.9f;  // DC
  dct[1] = 14.9f;
  dct[8] = -15.1f;
  dct[2] = 4.9f;
  dct[63] = 25.0f;  // halves away from zero
  dct[9] = -5.0f;
  int16_t out[64];
  QuantiseBlock(dct, StepsOf(kFlat), SomeBits(), 0, out);
  const int16_t expected[][2] = {{0, -10}, {1, 1},  {8, -2}, {2, 0},
                                 {63, 3},  {9, -1}, {5, 0}};
  for (auto [index, value] : expected) EXPECT_EQ(out[index], value) << index;
}

TEST(TrellisTest, ChoosesTheCheapestValuesOfTheBlock) {
  // Blocks with a few coefficients that round to nonzero values, some far
  // apart (runs of 16 and more), against every choice of r, r - 1 or 0 for
  // each of them: the programme finds the least cost.
  std::mt19937 random(7);
  const AcBits bits = SomeBits();
  uint16_t quant[64];
  for (int i = 0; i < 64; ++i) quant[i] = uint16_t(4 + i);
  for (int trial = 0; trial < 60; ++trial) {
    float dct[64] = {};
    dct[0] = 50;
    std::vector<int> nonzero;
    const int count = 1 + int(random() % 6);
    while (int(nonzero.size()) < count) {
      const int k = 1 + int(random() % 63);
      if (dct[kZigZag[k]] != 0) continue;
      const float magnitude = 0.6f + float(random() % 400) / 100.f;
      dct[kZigZag[k]] =
          (random() % 2 ? magnitude : -magnitude) * quant[kZigZag[k]];
      nonzero.push_back(k);
    }
    const double lambda = 0.02 + 0.05 * (trial % 8);
    int16_t chosen[64];
    QuantiseBlock(dct, StepsOf(quant), bits, float(lambda), chosen);
    EXPECT_EQ(chosen[0], 50 / quant[0] + (50 % quant[0] * 2 >= quant[0]));

    // Every choice: the rounded magnitude, one step less, or zero.
    std::vector<std::vector<int>> choices;
    for (int k : nonzero) {
      const int r = int(std::fabs(dct[kZigZag[k]] / quant[kZigZag[k]]) + 0.5f);
      choices.push_back(r > 1 ? std::vector<int>{r, r - 1, 0}
                              : std::vector<int>{r, 0});
    }
    double best = 1e30;
    std::vector<size_t> pick(nonzero.size(), 0);
    for (;;) {
      int16_t q[64] = {};
      for (size_t i = 0; i < nonzero.size(); ++i) {
        const int n = kZigZag[nonzero[i]];
        const int v = choices[i][pick[i]];
        q[n] = int16_t(dct[n] < 0 ? -v : v);
      }
      best = std::min(best, Cost(dct, quant, q, bits, lambda));
      size_t i = 0;
      while (i < pick.size() && ++pick[i] == choices[i].size()) pick[i++] = 0;
      if (i == pick.size()) break;
    }
    const double cost = Cost(dct, quant, chosen, bits, lambda);
    EXPECT_NEAR(cost, best, 1e-3) << "trial " << trial;
    // Only the coefficients that round to nonzero may be nonzero, each at
    // its rounded magnitude or one step less.
    for (int k = 1; k < 64; ++k) {
      const int n = kZigZag[k];
      const float steps = dct[n] / quant[n];
      const int r = int(std::fabs(steps) + 0.5f);
      const int v = std::abs(chosen[n]);
      EXPECT_TRUE(v == 0 || v == r || v == r - 1) << trial << " at " << k;
      if (v != 0) {
        EXPECT_EQ(chosen[n] < 0, steps < 0);
      }
    }
  }
}

TEST(TrellisTest, AHighLambdaLeavesOnlyTheDc) {
  float dct[64];
  for (int i = 0; i < 64; ++i) dct[i] = float(12 + (i % 5));
  int16_t out[64];
  QuantiseBlock(dct, StepsOf(kFlat), SomeBits(), 1000, out);
  EXPECT_EQ(out[0], 1);
  for (int i = 1; i < 64; ++i) EXPECT_EQ(out[i], 0) << i;
}

TEST(TrellisTest, CountsRunSizeSymbolsAndLengthsFollowShares) {
  int16_t block[64] = {};
  block[kZigZag[1]] = 3;     // run 0, size 2
  block[kZigZag[3]] = -1;    // run 1, size 1
  block[kZigZag[40]] = 300;  // run 36: two runs of 16, then run 4, size 9
  AcCounts counts{};
  CountAcSymbols(block, &counts);
  int16_t full[64];
  for (int i = 0; i < 64; ++i) full[i] = 1;  // no end of block
  CountAcSymbols(full, &counts);
  EXPECT_EQ(counts[0x02], 1u);
  EXPECT_EQ(counts[0x11], 1u);
  EXPECT_EQ(counts[0xF0], 2u);
  EXPECT_EQ(counts[0x49], 1u);
  EXPECT_EQ(counts[0x00], 1u);
  EXPECT_EQ(counts[0x01], 63u);
  const AcBits bits = BitsFromCounts(counts);
  EXPECT_NEAR(bits[0xF0], -std::log2(2 / 69.5), 1e-4);
  EXPECT_FLOAT_EQ(bits[0x01], 1);  // a code has at least one bit
  EXPECT_FLOAT_EQ(bits[0x37], float(-std::log2(0.5 / 69.5)));  // unseen
}

}  // namespace
}  // namespace brevalo::basic::jpeg
