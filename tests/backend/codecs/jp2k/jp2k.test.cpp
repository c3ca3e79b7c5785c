/*
 * Encodes made pictures and decodes the bytes again, so that one run covers both directions of the
 * JPEG 2000 codec. Lossless files must give back equal pixels, lossy ones a bounded mean error.
 * Refusals are tested with foreign bytes, with cuts of a good file and with a byte limit too small
 * for it. A file written by the vips tool holds the decoder against another encoder.
 */
#include "backend/codecs/jp2k/jp2k.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "support/picture_fixtures.h"
#include "support/temp_dir.h"

namespace brevalo::basic::jp2k {
namespace {

using image::Picture;
using image::PixelLayout;
using testing::Busy;
using testing::Gradient;
using testing::MakeIccProfile;
using testing::MeanAbsDiff;

TEST(Jp2k, RoundTripsEveryLayoutSizeAndTiling) {
  struct Case {
    PixelLayout layout;
    int width, height;
    Jp2Settings settings;
  };
  // Tiles that do not divide the picture leave partial ones at its edges: 45x33 in tiles of 16x20
  // ends in a column 13 wide and a row 13 high, and a width of 300 in tiles of 64 leaves 44.
  const Case cases[] = {
      {PixelLayout::kRGB, 45, 33, {}},
      {PixelLayout::kRGBA, 45, 33, {.tile_width = 16, .tile_height = 20}},
      {PixelLayout::kGray, 300, 7, {.tile_width = 64}},
      {PixelLayout::kRGB, 1, 1, {}},
  };
  for (const Case& c : cases) {
    for (bool lossless : {false, true}) {
      SCOPED_TRACE(::testing::Message() << int(c.layout) << " " << c.width
                                        << "x" << c.height << " " << lossless);
      const Picture source = Gradient(c.width, c.height, c.layout);
      Jp2Settings settings = c.settings;
      settings.lossless = lossless;
      auto file = EncodeJP2(source, 90, settings);
      ASSERT_TRUE(file) << file.error().text();
      EXPECT_TRUE(LooksLikeJP2(*file));
      EXPECT_TRUE(CheckJP2Header(*file));
      auto back = DecodeJP2(*file);
      ASSERT_TRUE(back) << back.error().text();
      ASSERT_EQ(back->layout, c.layout);
      ASSERT_EQ(back->width, c.width);
      ASSERT_EQ(back->height, c.height);
      if (lossless) {
        EXPECT_EQ(back->pixels, source.pixels);
      } else {
        // One pixel is coded more coarsely than the quality asks.
        EXPECT_LT(MeanAbsDiff(*back, source), c.width == 1 ? 8.0 : 3.0);
      }
    }
  }
}

TEST(Jp2k, KeepsTheProfileAndFollowsTheQuality) {
  Picture p = Busy(64, 64, PixelLayout::kRGB);
  p.icc_profile = MakeIccProfile("RGB ", 5);
  auto fine = EncodeJP2(p, 90, {});
  auto coarse = EncodeJP2(p, 30, {});
  ASSERT_TRUE(fine && coarse);
  EXPECT_LT(coarse->size(), fine->size());
  EXPECT_EQ(DecodeJP2(*fine)->icc_profile, p.icc_profile);
  EXPECT_EQ(
      DecodeJP2(*EncodeJP2(Busy(8, 8, PixelLayout::kRGB), 90, {}))->icc_profile,
      "");
  // Quality maps straight to a PSNR, clamped to 1 through 100: 0 gives 1, 42 stays 42 and 300
  // gives 100.
  EXPECT_NEAR(PsnrOfQuality(0), 1, 1e-6);
  EXPECT_NEAR(PsnrOfQuality(42), 42, 1e-6);
  EXPECT_NEAR(PsnrOfQuality(300), 100, 1e-6);
  EXPECT_FALSE(EncodeJP2(Picture{}, 80, {}));
}

TEST(Jp2k, RefusesWhatIsNoPictureItCanRead) {
  const std::string file =
      *EncodeJP2(Busy(64, 48, PixelLayout::kRGB), 80, {.lossless = true});
  struct Case {
    std::string label, bytes;
    uint64_t max_bytes;
  };
  // The last limit is 12287 bytes. The RGB pixels alone take 64 * 48 * 3 = 9216, so the size held
  // against the limit must count more than three bytes a pixel.
  const Case cases[] = {
      {"no JPEG 2000", "GIF89a, no", image::kMaxDecodedBytes},
      {"cut in its header", file.substr(0, 40), image::kMaxDecodedBytes},
      {"cut in its data", file.substr(0, file.size() / 2),
       image::kMaxDecodedBytes},
      {"larger than allowed", file, 64 * 48 * 4 - 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto decoded = DecodeJP2(c.bytes, c.max_bytes);
    ASSERT_FALSE(decoded);
    EXPECT_TRUE(decoded.error().text().starts_with("JPEG 2000: "))
        << decoded.error().text();
    // This cut lies behind the header, so no result of the header check is asserted for it; the
    // other three cases must fail there too.
    if (c.label != "cut in its data")
      EXPECT_FALSE(CheckJP2Header(c.bytes, c.max_bytes));
  }
  EXPECT_EQ(DecodeJP2(file, 64 * 48 * 4 - 1).error().code(),
            image::kTooLargeCode);
}

// What another writer makes: the tool's YCbCr with chroma at half size.
TEST(Jp2k, ReadsTheToolsSubsampledYccFiles) {
  constexpr char kVips[] = "/usr/bin/vips";
  ASSERT_EQ(access(kVips, X_OK), 0) << "vips is missing (libvips-tools)";
  testing::TempDir dir;
  const std::string out = dir.file("a.jp2");
  // Three runs of the tool: a black image of three bands, then 0 * 1 plus 200, 60 and 30 as 8-bit
  // samples, then the JP2 file. Joined by &&, a failing step makes the whole command return
  // non-zero.
  const std::string command =
      std::string(kVips) + " black " + dir.file("b.v") +
      " 40 30 --bands 3 >/dev/null 2>&1 && " + kVips + " linear " +
      dir.file("b.v") + " " + dir.file("c.v") +
      " '1 1 1' '200 60 30' --uchar >/dev/null 2>&1 && " + kVips +
      " jp2ksave " + dir.file("c.v") + " " + out +
      " --subsample-mode on --Q 90 >/dev/null 2>&1";
  ASSERT_EQ(system(command.c_str()), 0) << command;
  auto back = DecodeJP2(testing::TempDir::Read(out));
  ASSERT_TRUE(back) << back.error().text();
  ASSERT_EQ(back->layout, PixelLayout::kRGB);
  ASSERT_EQ(back->width, 40);
  ASSERT_EQ(back->height, 30);
  // A flat colour loses nothing when its chroma is halved, so the small bound can hold in spite of
  // the subsampling.
  const Picture want = testing::Solid(40, 30, PixelLayout::kRGB, {200, 60, 30});
  EXPECT_LT(MeanAbsDiff(*back, want), 3.0);
}

}  // namespace
}  // namespace brevalo::basic::jp2k
