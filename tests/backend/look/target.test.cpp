// The look's texts: the levels, scores given as numbers, the candidates of
// target "best".

#include "backend/look/target.h"

#include <gtest/gtest.h>

namespace brevalo::look {
namespace {

// An empty text is accepted and yields no score, which is different from a refusal: the result
// holds a value, and that value is an empty optional.
TEST(ParseTarget, LevelsNumbersAndRefusals) {
  struct Case {
    const char* text;
    std::optional<double> score;
    bool ok;
  };
  const Case cases[] = {
      {"", std::nullopt, true},
      {"visually-lossless", 90, true},
      {"high", 80, true},
      {"good", 70, true},
      {"85", 85, true},
      {"72.5", 72.5, true},
      {"100", 100, true},
      {"0", std::nullopt, false},
      {"101", std::nullopt, false},
      {"-5", std::nullopt, false},
      {"High", std::nullopt, false},
      {"80 ", std::nullopt, false},
      {"nan", std::nullopt, false},
  };
  for (const Case& c : cases) {
    auto target = ParseTarget(c.text);
    ASSERT_EQ(target.has_value(), c.ok) << c.text;
    if (c.ok) {
      // Both sides are optionals, so the "" case passes with nullopt but would fail with a score
      // of 0.
      EXPECT_EQ(*target, c.score) << c.text;
    } else {
      EXPECT_EQ(target.error().text(),
                std::string("unknown look level: ") + c.text);
    }
  }
  // From the strictest down.
  double last = 101;
  // Starting at 101, one above the highest number ParseTarget accepts here, lets the first level
  // pass; the strict comparison then rejects two levels with equal scores.
  for (const Level& level : Levels()) {
    EXPECT_LT(level.score, last);
    last = level.score;
  }
}

TEST(ParseCandidates, ListsOfSearchableFormats) {
  using List = std::vector<std::string_view>;
  // With no list given, the default candidates apply, webp before avif.
  EXPECT_EQ(*ParseCandidates(""), (List{"webp", "avif"}));
  EXPECT_EQ(*ParseCandidates("avif,webp"), (List{"avif", "webp"}));
  EXPECT_EQ(*ParseCandidates("jpeg"), (List{"jpg"}));
  // A repeated format is dropped and the first mention keeps its place.
  EXPECT_EQ(*ParseCandidates("webp,webp,jpg"), (List{"webp", "jpg"}));
  // An empty item before or after a comma is refused like a wrong name.
  for (const char* bad : {"png", "webp,", ",avif", "webp,gif"}) {
    auto list = ParseCandidates(bad);
    ASSERT_FALSE(list.has_value()) << bad;
    EXPECT_TRUE(list.error().text().starts_with(
        "not a format the look is searched for: "))
        << list.error().text();
  }
}

}  // namespace
}  // namespace brevalo::look
