// The quality searches: the size budget's bisection and the visual
// target's walk along the score curve, both stopping at one step.

#include "backend/image/quality_search.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>

#include "backend/codecs/avif/avif.h"

namespace brevalo::image {
namespace {

struct Case {
  const char* name;
  size_t count;
  // The first index that does not fit; `count` when all fit.
  size_t boundary;
};

class SearchQualityTest : public ::testing::TestWithParam<Case> {};

TEST_P(SearchQualityTest, FindsTheBoundaryWithBoundedDistinctProbes) {
  const Case& c = GetParam();
  std::set<size_t> probed;
  int repeats = 0;
  size_t last = c.count;
  auto fits = [&](size_t i) -> Result<bool> {
    EXPECT_LT(i, c.count);
    if (!probed.insert(i).second) ++repeats;
    last = i;
    return i < c.boundary;
  };
  auto outcome = SearchQuality(c.count, fits);
  ASSERT_TRUE(outcome.has_value());
  EXPECT_EQ(repeats, 0) << "an index tried twice";
  EXPECT_EQ(outcome->probes, int(probed.size()));

  std::optional<size_t> expected;
  if (c.boundary > 0) expected = c.boundary - 1;
  EXPECT_EQ(outcome->found, expected);

  // Stopped at one step: both sides of the boundary were tried.
  if (c.boundary > 0) EXPECT_TRUE(probed.contains(c.boundary - 1));
  if (c.boundary < c.count) EXPECT_TRUE(probed.contains(c.boundary));
  // Nothing fits: the lowest quality was the last tried, so the smallest
  // output is at hand.
  if (!expected && c.count > 0) EXPECT_EQ(last, 0u);

  // Bounded: a bisection's ceil(log2(count + 1)) probes.
  EXPECT_LE(outcome->probes, int(std::ceil(std::log2(double(c.count) + 1))));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SearchQualityTest,
    ::testing::Values(Case{"middle", 79, 33}, Case{"all_fit", 79, 79},
                      Case{"none_fits", 79, 0}, Case{"only_lowest", 101, 1},
                      Case{"all_but_top", 101, 100}, Case{"one_step", 1, 1},
                      Case{"one_step_fails", 1, 0}, Case{"empty", 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SearchQuality, AFailingTestEndsTheSearchWithItsError) {
  int probes = 0;
  auto outcome = SearchQuality(101, [&](size_t i) -> Result<bool> {
    if (++probes == 3) return std::unexpected(Error("encode: broken"));
    return i < 20;
  });
  ASSERT_FALSE(outcome.has_value());
  EXPECT_EQ(outcome.error().text(), "encode: broken");
  EXPECT_EQ(probes, 3);
}

// Score curves rising with the index, as an encoder's over its qualities.
struct Curve {
  const char* name;
  size_t count;
  double target;
  size_t start;
  std::function<double(size_t)> score;
  int most;  // probes a good search stays within on this curve
};

class SearchScoreTest : public ::testing::TestWithParam<Curve> {};

TEST_P(SearchScoreTest, FindsTheLowestPassingIndexAtOneStep) {
  const Curve& c = GetParam();
  std::set<size_t> probed;
  int repeats = 0;
  auto outcome =
      SearchScore(c.count, c.target, c.start, [&](size_t i) -> Result<double> {
        EXPECT_LT(i, c.count);
        if (!probed.insert(i).second) ++repeats;
        return c.score(i);
      });
  ASSERT_TRUE(outcome.has_value());
  EXPECT_EQ(repeats, 0) << "an index tried twice";
  EXPECT_EQ(outcome->probes, int(probed.size()));

  std::optional<size_t> expected;
  for (size_t i = 0; i < c.count && !expected; ++i) {
    if (c.score(i) >= c.target) expected = i;
  }
  EXPECT_EQ(outcome->found, expected);
  if (expected) {
    EXPECT_TRUE(probed.contains(*expected));
    if (*expected > 0) EXPECT_TRUE(probed.contains(*expected - 1));
  } else {
    EXPECT_TRUE(probed.contains(c.count - 1)) << "the top was not tried";
  }
  EXPECT_LE(outcome->probes, c.most);
}

// Like JPEG's SSIMULACRA 2 over its qualities: 80 near quality 80.
double Smooth(size_t i) { return 100 - 70 * std::pow(1 - i / 100.0, 0.8); }

INSTANTIATE_TEST_SUITE_P(
    Curves, SearchScoreTest,
    ::testing::Values(
        Curve{"smooth_from_a_close_start", 101, 80, 80, Smooth, 4},
        Curve{"smooth_from_far_below", 101, 80, 10, Smooth, 7},
        Curve{"smooth_from_far_above", 101, 80, 100, Smooth, 6},
        Curve{"smooth_target_near_the_top", 101, 99, 50, Smooth, 6},
        Curve{"linear_from_the_middle", 64, 70, 32,
              [](size_t i) { return 30 + i * 1.1; }, 4},
        // A plateau and a jump: interpolation guesses badly, halving rescues.
        Curve{"plateau_then_jump", 101, 80, 40,
              [](size_t i) { return i < 73 ? 50 + i * 0.01 : 90.0; }, 12},
        Curve{"everything_passes", 101, 20, 60, Smooth, 5},
        Curve{"nothing_passes", 101, 101, 60, Smooth, 5},
        Curve{"one_index_passes", 1, 50, 0, [](size_t) { return 60.0; }, 1},
        Curve{"start_past_the_end", 40, 70, 500,
              [](size_t i) { return 40 + double(i); }, 5}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SearchScore, AFailingScoreEndsTheSearchWithItsError) {
  int probes = 0;
  auto outcome = SearchScore(101, 80, 50, [&](size_t i) -> Result<double> {
    if (++probes == 2) return std::unexpected(Error("encode: broken"));
    return Smooth(i);
  });
  ASSERT_FALSE(outcome.has_value());
  EXPECT_EQ(outcome.error().text(), "encode: broken");
  EXPECT_EQ(probes, 2);
}

TEST(QualitySteps, EachStepIsOneTheEncoderTellsApart) {
  const std::vector<int64_t> jpg = QualitySteps("jpg");
  ASSERT_EQ(jpg.size(), 100u);
  EXPECT_EQ(jpg.front(), 1);
  EXPECT_EQ(jpg.back(), 100);
  const std::vector<int64_t> webp = QualitySteps("webp");
  ASSERT_EQ(webp.size(), 101u);
  EXPECT_EQ(webp.front(), 0);

  // AVIF: one quality per quantizer, the finest of its step, ending at 100.
  const std::vector<int64_t> avif = QualitySteps("avif");
  ASSERT_FALSE(avif.empty());
  EXPECT_EQ(avif.back(), 100);
  EXPECT_EQ(avif.size(), 64u);  // quantizers 63..0
  for (size_t i = 0; i < avif.size(); ++i) {
    const int q = basic::avif::Quantizer(avif[i]);
    if (i > 0) EXPECT_LT(q, basic::avif::Quantizer(avif[i - 1]));
    if (avif[i] < 100) EXPECT_NE(basic::avif::Quantizer(avif[i] + 1), q);
  }
}

}  // namespace
}  // namespace brevalo::image
