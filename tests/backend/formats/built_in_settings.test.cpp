#include "backend/formats/built_in_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>

#include "backend/config/settings.h"
#include "backend/formats/registry.h"
#include "support/picture_fixtures.h"

namespace brevalo::formats {
namespace {

using image::Picture;
using image::PixelLayout;

config::App Defaults() {
  config::App settings;
  settings.Quality = 80;
  config::SetDefaultFormatOptions(settings);
  return settings;
}

std::string EncodeBuiltIn(std::string_view format, const Picture& picture,
                          const config::App& settings) {
  const Format* row = ByName(format);
  auto bytes = row->codec->encode(picture, settings.Quality, settings, {});
  EXPECT_TRUE(bytes.has_value()) << format << ": " << bytes.error().text();
  return bytes.value_or("");
}

// A value other than the row's default that the built-in encoder would
// honour if it read the row.
template <typename Row>
auto OtherValue(const Row& row) {
  using T = typename Row::Type;
  if constexpr (std::is_same_v<T, bool>) {
    return !row.def;
  } else if constexpr (std::is_same_v<T, int64_t>) {
    if (row.key == "bitdepth") return int64_t(10);
    if (row.key == "alpha_q") return int64_t(30);
    return row.def == 0 ? int64_t(1) : int64_t(0);
  } else if constexpr (std::is_same_v<T, std::string>) {
    for (std::string_view c : row.choices) {
      if (c != row.def) return std::string(c);
    }
    return std::string("other");
  } else {
    return row.def;
  }
}

// Changes each row of the format's record in turn: the output changes
// exactly for the rows marked as read by the built-in encoder. A row that
// matters only with another one changed (skip) is checked on its own.
template <typename R>
void CheckEveryRow(std::string_view format, R config::App::*record,
                   const Picture& picture, std::string_view skip = {}) {
  const config::App defaults = Defaults();
  const std::string base = EncodeBuiltIn(format, picture, defaults);
  ASSERT_FALSE(base.empty());
  std::apply(
      [&](const auto&... row) {
        auto one = [&](const auto& r) {
          using T = typename std::decay_t<decltype(r)>::Type;
          if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, int64_t> ||
                        std::is_same_v<T, std::string>) {
            if (r.key == skip) return;
            config::App changed = defaults;
            (changed.*record).*(r.member) = OtherValue(r);
            const bool differs =
                EncodeBuiltIn(format, picture, changed) != base;
            EXPECT_EQ(differs, r.built_in)
                << format << " " << r.key
                << (r.built_in ? " is marked as read but changes nothing"
                               : " is not marked as read but changes the "
                                 "output");
          }
        };
        (one(row), ...);
      },
      imagetype::OptionRows<R>::kRows);
}

TEST(BuiltInSettings, TheRowsMarkedAsReadAreExactlyTheOnesThatMatter) {
  const Picture busy = testing::Busy(64, 64, PixelLayout::kRGBA);
  CheckEveryRow("jpg", &config::App::JpgOption, busy, "optimize_scans");
  // The scan script is chosen for progressive scans only.
  config::App progressive = Defaults();
  progressive.JpgOption.Interlace = true;
  const std::string libjpegs = EncodeBuiltIn("jpg", busy, progressive);
  progressive.JpgOption.OptimizeScans = true;
  EXPECT_LT(EncodeBuiltIn("jpg", busy, progressive).size(), libjpegs.size());
  CheckEveryRow("webp", &config::App::WebpOption, busy);
  CheckEveryRow("avif", &config::App::AvifOption,
                testing::Busy(32, 32, PixelLayout::kRGB));
}

TEST(BuiltInSettings, ChromaAndEffortAsTheEngineReadsThem) {
  struct Chroma {
    std::string_view mode;
    int64_t quality;
    bool subsampled;
  };
  for (Chroma c : {Chroma{"on", 95, true}, Chroma{"off", 20, false},
                   Chroma{"auto", 89, true}, Chroma{"auto", 90, false},
                   Chroma{"", 89, true}, Chroma{"", 90, false}}) {
    EXPECT_EQ(SubsampleChroma(c.mode, c.quality), c.subsampled)
        << c.mode << " at " << c.quality;
  }
  struct Effort {
    int64_t effort;
    int speed;
  };
  for (Effort e : {Effort{0, 10}, Effort{4, 6}, Effort{6, 4}, Effort{10, 0},
                   Effort{30, 0}, Effort{-3, 10}}) {
    imagetype::AvifOption option = imagetype::AvifOption::Defaults();
    option.Effort = e.effort;
    EXPECT_EQ(AvifTuningOf(option, 80).speed, e.speed) << e.effort;
  }
  imagetype::WebpOption webp = imagetype::WebpOption::Defaults();
  webp.Effort = 17;
  EXPECT_EQ(WebpSettingsOf(webp).method, 6);
}

}  // namespace
}  // namespace brevalo::formats
