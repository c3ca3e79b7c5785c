// The visual target on the built-in route: every output (variants at their
// own size) the smallest of its format that reaches the target's score, the
// top quality where none does, target "best", and the size budget over it.

#include <gtest/gtest.h>

#include "backend/codecs/png/png.h"
#include "backend/formats/registry.h"
#include "backend/image/file.h"
#include "backend/image/quality_search.h"
#include "backend/image/resize.h"
#include "backend/look/ssimulacra2.h"
#include "image_test_util.h"
#include "support/picture_fixtures.h"

namespace brevalo::image {
namespace {

using testutil::Services;
namespace fs = std::filesystem;

// Makes a record from the path alone: it sets neither Data nor Image, so Write has to get the
// picture from the file on disk. Type is fixed to png, so sources passed here must be PNGs. The
// record keeps raw pointers into s, which must outlive it.
File Intake(Services& s, const std::string& path) {
  File f;
  f.Source = path;
  f.Name = fs::path(path).stem().string();
  f.Ext = f.Type = "png";
  f.ID = f.Name + "-id";
  f.context = &s.ctx;
  f.engine = s.libvips.get();
  EXPECT_TRUE(f.TakeIn());
  return f;
}

// The decoder is picked from the bytes, not the extension, so one helper serves every target
// format and also shows that the output holds a real picture.
Picture ReadBack(const std::string& path) {
  const std::string bytes = testing::TempDir::Read(path);
  const formats::Format* format = formats::ByContent(bytes);
  EXPECT_NE(format, nullptr) << path;
  auto picture = format->codec->decode(bytes);
  EXPECT_TRUE(picture.has_value()) << path;
  return *picture;
}

// A failed measurement is reported here and yields -1000, below every target used in these tests,
// so the "at least" checks on it fail as well.
double Score(const Picture& original, const Picture& output) {
  auto score = look::Ssimulacra2(original, output);
  EXPECT_TRUE(score.has_value());
  return score.value_or(-1000);
}

// Proves "smallest" in two halves for each output: the written file reaches the score, and the
// same original encoded one quality step lower does not.
TEST(LookOutput, EachOutputIsTheSmallestOfItsFormatThatLooksTheSame) {
  struct Case {
    std::string format;
    int width, height;
  };
  // AVIF's encoder is slow: a smaller picture.
  const Case cases[] = {
      {"jpg", 160, 120}, {"webp", 160, 120}, {"avif", 96, 72}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    Services s;
    const Picture photo = testing::GrainyPhoto(c.width, c.height);
    const Picture screen = testing::Screenshot(c.width, c.height);
    const std::string photo_path =
        s.Source("photo.png", *basic::png::EncodePNG(photo, 100));
    const std::string screen_path =
        s.Source("screen.png", *basic::png::EncodePNG(screen, 100));
    // Look "high" stands for a score of 80, asserted below; Quality 80 is an encoder setting on
    // another scale. The entry leaves the height open, so 160x120 gives an 80x60 variant and 96x72
    // gives 48x36.
    s.Change([&](config::App& app) {
      app.Target = c.format;
      app.Quality = 80;
      app.Look = "high";
      app.Sizes = {testutil::SizeEntry(c.width / 2, 0, config::kFit)};
    });
    const config::App settings = *s.config->Settings();
    int64_t photo_quality = 0, screen_quality = 0;
    // The tuples carry pointers so that each pass can store its main output's quality for the
    // comparison after the loop.
    for (const auto& [path, source, quality] :
         {std::tuple{photo_path, &photo, &photo_quality},
          std::tuple{screen_path, &screen, &screen_quality}}) {
      SCOPED_TRACE(path);
      File f = Intake(s, path);
      ASSERT_TRUE(f.Write(settings));
      ASSERT_EQ(f.LookTarget, 80.0);
      // Looks and Outputs run in parallel, the variant first and the main output last; originals
      // below must keep that order.
      ASSERT_EQ(f.Looks.size(), 2u);
      ASSERT_EQ(f.Outputs.size(), 2u);
      const std::vector<int64_t> steps = QualitySteps(c.format);
      // The variant is measured against the source at the variant's size.
      const Picture originals[2] = {Fit(*source, c.width / 2, c.height),
                                    *source};
      for (size_t i = 0; i < 2; ++i) {
        const OutputLook& look = f.Looks[i];
        SCOPED_TRACE(f.Outputs[i]);
        EXPECT_EQ(look.format, c.format);
        ASSERT_TRUE(look.score.has_value());
        EXPECT_GE(*look.score, 80.0);
        // The score said is the written file's.
        EXPECT_NEAR(Score(originals[i], ReadBack(f.Outputs[i])), *look.score,
                    1e-9);
        // One quality step lower no longer looks the same.
        auto at = std::ranges::find(steps, look.quality);
        ASSERT_NE(at, steps.end());
        // At the lowest step there is nothing lower to try, and *(at - 1) would step before the
        // start of the list.
        if (at == steps.begin()) continue;
        config::App lower = settings;
        lower.Quality = *(at - 1);
        // Encodes in memory through the record's own encoder with only Quality changed, so a lower
        // score can come only from the quality step.
        auto bytes = f.encToBuf(originals[i], lower);
        ASSERT_TRUE(bytes.has_value());
        const formats::Format* row = formats::ByName(c.format);
        EXPECT_LT(Score(originals[i], *row->codec->decode(*bytes)), 80.0)
            << "quality " << *(at - 1) << " passes too";
      }
      *quality = f.Looks.back().quality;
    }
    // Both values come from the main outputs, which have equal dimensions, so the content alone
    // makes the difference.
    EXPECT_GT(photo_quality, screen_quality)
        << "a busy photo needs more than a flat screenshot";
  }
}

// The target may also be a number given as text. Missing it is no failure: Write succeeds, and the
// look records quality 100 with the score actually reached.
TEST(LookOutput, TheTopQualityWhereNoneLooksTheSame) {
  Services s;
  const std::string path = s.Source(
      "photo.png",
      *basic::png::EncodePNG(testing::Busy(64, 48, PixelLayout::kRGB), 100));
  s.Change([&](config::App& app) {
    app.Target = "jpg";
    app.Look = "99.9";
  });
  File f = Intake(s, path);
  ASSERT_TRUE(f.Write(*s.config->Settings()));
  ASSERT_EQ(f.Looks.size(), 1u);
  EXPECT_EQ(f.Looks[0].quality, 100);
  ASSERT_TRUE(f.Looks[0].score.has_value());
  EXPECT_LT(*f.Looks[0].score, 99.9);
}

// Look is left unset, so no search runs: quality 63 goes through unchanged, and with nothing
// measured the score stays empty.
TEST(LookOutput, WithoutATargetTheQualityIsTheSettings) {
  Services s;
  const std::string path = s.Source(
      "photo.png",
      *basic::png::EncodePNG(testing::Busy(64, 48, PixelLayout::kRGB), 100));
  s.Change([&](config::App& app) {
    app.Target = "webp";
    app.Quality = 63;
  });
  File f = Intake(s, path);
  ASSERT_TRUE(f.Write(*s.config->Settings()));
  ASSERT_EQ(f.Looks.size(), 1u);
  EXPECT_EQ(f.Looks[0], (OutputLook{"webp", 63, std::nullopt}));
  EXPECT_FALSE(f.LookTarget.has_value());
}

// When look and byte limit conflict, the limit decides: quality drops until the file fits in 2500
// bytes. The score is then left empty, because a number measured at another quality would not
// describe the written file.
TEST(LookOutput, ABudgetItCannotMeetWins) {
  Services s;
  const std::string path = s.Source(
      "photo.png",
      *basic::png::EncodePNG(testing::Busy(96, 72, PixelLayout::kRGB), 100));
  s.Change([&](config::App& app) {
    app.Target = "jpg";
    app.Look = "visually-lossless";
    app.MaxBytes = 2500;
  });
  File f = Intake(s, path);
  ASSERT_TRUE(f.Write(*s.config->Settings()));
  ASSERT_EQ(f.Looks.size(), 1u);
  EXPECT_LE(*f.GetConvertedSize(), 2500);
  EXPECT_FALSE(f.Looks[0].score.has_value()) << "measured at another quality";
  EXPECT_LT(f.Looks[0].quality, 90);
}

TEST(LookOutput, BestKeepsTheSmallestCandidate) {
  Services s;
  const std::string path = s.Source(
      "photo.png", *basic::png::EncodePNG(testing::GrainyPhoto(96, 72), 100));
  // Each candidate alone, searched to the same target.
  std::map<std::string, int64_t> alone;
  // The suffix gives each candidate its own output name, and the sizes kept here are the reference
  // for the "best" run below.
  for (const std::string format : {"webp", "avif"}) {
    s.Change([&](config::App& app) {
      app.Target = format;
      app.Look = "high";
      app.Suffix = "-" + format;
    });
    File f = Intake(s, path);
    ASSERT_TRUE(f.Write(*s.config->Settings()));
    alone[format] = *f.GetConvertedSize();
  }
  // A tie goes to webp, the first name in the candidate list.
  const std::string winner = alone["webp"] <= alone["avif"] ? "webp" : "avif";
  // Change edits a copy of the current settings, so Look "high" carries over from the loop and the
  // sizes stay comparable. The added 48x36 variant does not disturb this, as GetConvertedSize is
  // compared for the main output only.
  s.Change([&](config::App& app) {
    app.Target = "best";
    app.Candidates = "webp,avif";
    app.Suffix = "-best";
    app.Sizes = {testutil::SizeEntry(48, 0, config::kFit)};
  });
  File f = Intake(s, path);
  ASSERT_TRUE(f.Write(*s.config->Settings()));
  EXPECT_EQ(f.ConvertedFile, s.out_dir + "/photo-best." + winner);
  EXPECT_EQ(*f.GetConvertedSize(), alone[winner]);
  ASSERT_EQ(f.Looks.size(), 2u);
  // The variant and the main output must share the winning format, and each must reach the target
  // by itself.
  for (const OutputLook& look : f.Looks) {
    EXPECT_EQ(look.format, winner);
    ASSERT_TRUE(look.score.has_value());
    EXPECT_GE(*look.score, 80.0);
  }
  EXPECT_TRUE(fs::exists(s.out_dir + "/photo-48x36-best." + winner));

  // A bad list fails the file and writes nothing.
  s.Change([&](config::App& app) {
    // PNG can be encoded, but it is not a format the search accepts, so the error names it. The
    // new suffix keeps the files of the earlier runs from affecting the existence check.
    app.Candidates = "png";
    app.Suffix = "-bad";
  });
  File bad = Intake(s, path);
  auto written = bad.Write(*s.config->Settings());
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error().text(),
            "not a format the look is searched for: png");
  EXPECT_FALSE(fs::exists(s.out_dir + "/photo-bad.webp"));
}

}  // namespace
}  // namespace brevalo::image
