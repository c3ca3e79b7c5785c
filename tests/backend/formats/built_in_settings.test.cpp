/*
 * Checks the built_in mark of each option row against what the encoders really write. A picture is
 * encoded once as a base and once with a single option changed, and the two outputs must differ
 * exactly when the row is marked. Defaults supplies the settings, Enable switches on what a row
 * depends on, OtherValue picks the changed value and EncodeBuiltIn does both encodings. The
 * comparison needs encoders that give the same bytes for the same settings. A second test checks
 * the mapping of chroma and effort values without encoding.
 */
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
  // The row and its codec are used without a null check, so the format must be registered and have
  // a built-in encoder.
  const Format* row = ByName(format);
  auto bytes = row->codec->encode(picture, settings.Quality, settings, {});
  // The message is evaluated only on failure, so error() is not called on a result that holds
  // bytes. A failed encoding is recorded here and comes back as an empty string.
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
    // A range that ends at 8 or lower gets 4, a wider one gets 10; the value must differ from the
    // row's default for the comparison to mean anything.
    if (row.key == "bitdepth") return int64_t(row.range.max <= 8 ? 4 : 10);
    if (row.key == "alpha_q") return int64_t(30);
    // A default of 0 becomes 1 and every other default becomes 0, so the result always differs
    // from the default.
    return row.def == 0 ? int64_t(1) : int64_t(0);
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (row.key == "compression") {
      return std::string(row.choices.empty() ? "lzw" : "av1");
    }
    if (row.key == "predictor") return std::string("horizontal");
    if (row.key == "resunit") return std::string("inch");
    // Takes the first choice that is not the default; a row without such a choice falls through to
    // "other".
    for (std::string_view c : row.choices) {
      if (c != row.def) return std::string(c);
    }
    return std::string("other");
  } else {
    return row.def;
  }
}

// What a row needs of the others to matter at all: a TIFF predictor or
// level a compression that takes it, tile sizes tiles, WebP's lossless the
// WebP compression, HEIF's effort the AV1 coding, JPEG's scan script
// progressive scans.
template <typename R>
void Enable(std::string_view key, R& record) {
  // CheckEveryRow applies this before it makes the base output, so base and changed output share
  // the prerequisite. For "level" both are deflate files and only the level differs.
  if constexpr (std::is_same_v<R, imagetype::JpgOption>) {
    if (key == "optimize_scans") record.Interlace = true;
  } else if constexpr (std::is_same_v<R, imagetype::TiffOption>) {
    if (key == "predictor" || key == "level") record.Compression = "deflate";
    if (key == "tile_width" || key == "tile_height") record.Tile = true;
    if (key == "lossless") record.Compression = "webp";
  } else if constexpr (std::is_same_v<R, imagetype::HeifOption>) {
    if (key == "effort") record.Compression = "av1";
  }
}

// Changes each row of the format's record in turn: the output changes
// exactly for the rows marked as read by the built-in encoder.
template <typename R>
void CheckEveryRow(std::string_view format, R config::App::*record,
                   const Picture& picture) {
  const config::App defaults = Defaults();
  // A failed assertion returns from this function alone: the format's rows are skipped and the
  // calling test goes on with its next format.
  ASSERT_FALSE(EncodeBuiltIn(format, picture, defaults).empty());
  std::apply(
      [&](const auto&... row) {
        auto one = [&](const auto& r) {
          using T = typename std::decay_t<decltype(r)>::Type;
          // Rows of other types are dropped at compile time, before OtherValue is called for them.
          if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, int64_t> ||
                        std::is_same_v<T, std::string>) {
            config::App enabled = defaults;
            Enable(r.key, enabled.*record);
            // The base is encoded anew for each row because Enable may have changed the record for
            // this key.
            const std::string base = EncodeBuiltIn(format, picture, enabled);
            config::App changed = enabled;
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
  CheckEveryRow("jpg", &config::App::JpgOption, busy);
  // The scan script is chosen for progressive scans only.
  config::App progressive = Defaults();
  progressive.JpgOption.Interlace = true;
  const std::string libjpegs = EncodeBuiltIn("jpg", busy, progressive);
  progressive.JpgOption.OptimizeScans = true;
  // Stricter than CheckEveryRow, which asks only for different bytes: the optimized script must
  // also make the file smaller.
  EXPECT_LT(EncodeBuiltIn("jpg", busy, progressive).size(), libjpegs.size());
  CheckEveryRow("webp", &config::App::WebpOption, busy);
  CheckEveryRow("avif", &config::App::AvifOption,
                testing::Busy(32, 32, PixelLayout::kRGB));
  CheckEveryRow("heif", &config::App::HeifOption,
                testing::Busy(32, 32, PixelLayout::kRGB));
  CheckEveryRow("tiff", &config::App::TiffOption,
                testing::Busy(32, 32, PixelLayout::kGray));
  CheckEveryRow("jp2", &config::App::Jp2kOption,
                testing::Busy(64, 64, PixelLayout::kRGB));
  CheckEveryRow("jxl", &config::App::JxlOption,
                testing::Busy(32, 32, PixelLayout::kRGBA));
}

TEST(BuiltInSettings, ChromaAndEffortAsTheEngineReadsThem) {
  struct Chroma {
    std::string_view mode;
    int64_t quality;
    bool subsampled;
  };
  // "on" and "off" hold whatever the quality is, while "auto" and an empty mode subsample at 89
  // and stop at 90.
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
  // Speed runs against effort as 10 - effort, so 4 gives 6. Efforts outside 0 to 10 act like the
  // nearest end: 30 gives 0 and -3 gives 10.
  for (Effort e : {Effort{0, 10}, Effort{4, 6}, Effort{6, 4}, Effort{10, 0},
                   Effort{30, 0}, Effort{-3, 10}}) {
    imagetype::AvifOption option = imagetype::AvifOption::Defaults();
    option.Effort = e.effort;
    EXPECT_EQ(AvifTuningOf(option, 80).speed, e.speed) << e.effort;
  }
  imagetype::WebpOption webp = imagetype::WebpOption::Defaults();
  // 17 lies above WebP's highest method, 6, and must come out as 6.
  webp.Effort = 17;
  EXPECT_EQ(WebpSettingsOf(webp).method, 6);
}

}  // namespace
}  // namespace brevalo::formats
