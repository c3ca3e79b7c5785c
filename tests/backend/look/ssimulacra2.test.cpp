// SSIMULACRA 2 in the program: what the score must do on real encodes, the
// sizes it refuses, alpha, and one reference shared by threads.

#include "backend/look/ssimulacra2.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <utility>

#include "backend/codecs/jpeg/jpeg.h"
#include "backend/codecs/webp/webp.h"
#include "support/picture_fixtures.h"

namespace brevalo::look {
namespace {

using image::Picture;
using image::PixelLayout;

Picture Decoded(Result<std::string> bytes, bool webp = false) {
  EXPECT_TRUE(bytes.has_value());
  auto picture =
      webp ? basic::webp::DecodeWebP(*bytes) : basic::jpeg::DecodeJPEG(*bytes);
  EXPECT_TRUE(picture.has_value());
  return *picture;
}

TEST(Ssimulacra2, ScoresFallWithTheEncodersQuality) {
  const Picture original = testing::Busy(96, 80, PixelLayout::kRGB);
  auto reference = Ssimulacra2Reference::Make(original);
  ASSERT_TRUE(reference.has_value());
  EXPECT_DOUBLE_EQ(*reference->Score(original), 100.0);
  double last = 100;
  for (int quality : {95, 75, 45, 15}) {
    const double jpeg =
        *reference->Score(Decoded(basic::jpeg::EncodeJPEG(original, quality)));
    EXPECT_LT(jpeg, last) << "JPEG quality " << quality;
    last = jpeg;
  }
  EXPECT_LT(last, 50) << "quality 15 on a busy picture is plainly damaged";
  const double webp_high = *reference->Score(
      Decoded(basic::webp::EncodeWebp(original, 90, false, {}), true));
  const double webp_low = *reference->Score(
      Decoded(basic::webp::EncodeWebp(original, 10, false, {}), true));
  EXPECT_GT(webp_high, webp_low);
}

// The picture turned about its diagonal or mirrored left to right.
Picture Transposed(const Picture& p) {
  Picture out = p;
  std::swap(out.width, out.height);
  const int bpp = image::BytesPerPixel(p.layout);
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      std::copy_n(&p.pixels[(size_t(y) * p.width + x) * bpp], bpp,
                  &out.pixels[(size_t(x) * p.height + y) * bpp]);
    }
  }
  return out;
}

Picture Mirrored(const Picture& p) {
  Picture out = p;
  const int bpp = image::BytesPerPixel(p.layout);
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      std::copy_n(&p.pixels[(size_t(y) * p.width + x) * bpp], bpp,
                  &out.pixels[(size_t(y) * p.width + p.width - 1 - x) * bpp]);
    }
  }
  return out;
}

TEST(Ssimulacra2, EightLanesGiveTheFourLanesScoreExactly) {
  if (!__builtin_cpu_supports("avx")) GTEST_SKIP() << "no AVX here";
  // Widths below, at and past eight, not multiples of four, so that every
  // column of the blur and every pixel of the colour conversion is made by
  // the eight-wide, the four-wide or the one-wide code in turn.
  for (auto [w, h] : {std::pair{9, 23}, {13, 17}, {37, 29}, {64, 10}}) {
    const Picture original = testing::Busy(w, h, PixelLayout::kRGB);
    const Picture distorted = Decoded(basic::jpeg::EncodeJPEG(original, 40));
    UseEightLanes(false);
    const double four = *Ssimulacra2(original, distorted);
    UseEightLanes(true);
    EXPECT_EQ(*Ssimulacra2(original, distorted), four) << w << "x" << h;
  }
}

TEST(Ssimulacra2, ScoresAlikeTurnedOrMirroredAtAnyWidth) {
  // Rows and columns are measured alike, so turning both pictures changes
  // nothing but rounding, and so does mirroring them where every halving
  // pairs the same columns (even widths down the scales); widths that are
  // not a multiple of four and shorter than the blur take every path along
  // a row.
  struct Size {
    int w, h;
    bool mirror;
  };
  for (auto [w, h, mirror] : {Size{37, 29, false}, Size{9, 23, false},
                              Size{64, 10, true}, Size{44, 30, true}}) {
    const Picture original = testing::Busy(w, h, PixelLayout::kRGB);
    const Picture distorted = Decoded(basic::jpeg::EncodeJPEG(original, 40));
    const double score = *Ssimulacra2(original, distorted);
    EXPECT_LT(score, 95) << w << "x" << h;
    EXPECT_DOUBLE_EQ(*Ssimulacra2(original, original), 100.0);
    EXPECT_NEAR(*Ssimulacra2(Transposed(original), Transposed(distorted)),
                score, 1e-3)
        << w << "x" << h;
    if (mirror) {
      EXPECT_NEAR(*Ssimulacra2(Mirrored(original), Mirrored(distorted)), score,
                  1e-3)
          << w << "x" << h;
    }
  }
}

TEST(Ssimulacra2, RefusesWhatItCannotMeasure) {
  auto small = Ssimulacra2Reference::Make(
      testing::Solid(7, 40, PixelLayout::kRGB, {1, 2, 3}));
  ASSERT_FALSE(small.has_value());
  EXPECT_EQ(small.error().text(), "too small to measure: 7x40");

  auto reference =
      Ssimulacra2Reference::Make(testing::Gradient(32, 24, PixelLayout::kRGB));
  ASSERT_TRUE(reference.has_value());
  auto other = reference->Score(testing::Gradient(24, 32, PixelLayout::kRGB));
  ASSERT_FALSE(other.has_value());
  EXPECT_EQ(other.error().text(), "not the original's size: 24x32");
}

TEST(Ssimulacra2, GrayAndRgbOfTheSamePixelsAreTheSame) {
  const Picture gray = testing::Gradient(40, 30, PixelLayout::kGray);
  Picture rgb = gray;
  rgb.layout = PixelLayout::kRGB;
  rgb.pixels.clear();
  for (uint8_t v : gray.pixels) rgb.pixels.insert(rgb.pixels.end(), {v, v, v});
  EXPECT_DOUBLE_EQ(*Ssimulacra2(gray, rgb), 100.0);
}

TEST(Ssimulacra2, AlphaHidesWhatIsTransparentAndCountsItsOwnChange) {
  Picture original = testing::Busy(48, 48, PixelLayout::kRGBA);
  for (size_t i = 0; i < original.pixels.size(); i += 4) {
    original.pixels[i + 3] = (i / 4) % 48 < 24 ? 0 : 255;
  }
  // Colours changed only where nothing shows.
  Picture hidden = original;
  for (size_t i = 0; i < hidden.pixels.size(); i += 4) {
    if (hidden.pixels[i + 3] == 0) hidden.pixels[i] ^= 0xff;
  }
  EXPECT_DOUBLE_EQ(*Ssimulacra2(original, hidden), 100.0);
  // The transparent half made opaque.
  Picture shown = original;
  for (size_t i = 0; i < shown.pixels.size(); i += 4) shown.pixels[i + 3] = 255;
  EXPECT_LT(*Ssimulacra2(original, shown), 50);
}

TEST(Ssimulacra2, OneReferenceScoresOnManyThreadsAlike) {
  const Picture original = testing::Busy(64, 48, PixelLayout::kRGB);
  const Picture distorted = Decoded(basic::jpeg::EncodeJPEG(original, 50));
  auto reference = Ssimulacra2Reference::Make(original);
  ASSERT_TRUE(reference.has_value());
  const double alone = *reference->Score(distorted);
  EXPECT_DOUBLE_EQ(*Ssimulacra2(original, distorted), alone);
  std::vector<double> scores(4);
  std::vector<std::thread> threads;
  for (double& score : scores) {
    threads.emplace_back([&] { score = *reference->Score(distorted); });
  }
  for (std::thread& t : threads) t.join();
  for (double score : scores) EXPECT_DOUBLE_EQ(score, alone);
}

}  // namespace
}  // namespace brevalo::look
