/*
 * Tests the TIFF writer by reading its files back with DecodeTIFF. One table runs through layouts,
 * compressions and tiling, and its max_diff decides both which source picture is used and how
 * strict the comparison is. Grey at fewer bits is checked against values worked out in the test.
 * The last test covers the profile, the BigTIFF header and the inputs that are refused.
 */
#include "backend/codecs/tiff/tiff_write.h"

#include <gtest/gtest.h>

#include <string>

#include "backend/codecs/tiff/tiff.h"
#include "support/picture_fixtures.h"

namespace brevalo::basic::tiff {
namespace {

using image::Picture;
using image::PixelLayout;
using testing::Busy;
using testing::Gradient;
using testing::MakeIccProfile;
using testing::MeanAbsDiff;

// What the encoder was given, as the RGBA reader gives it back: grey spread
// over RGB.
Picture AsRgb(const Picture& p) {
  // Colour pictures come back in their own layout, so only grey needs spreading.
  if (p.layout != PixelLayout::kGray) return p;
  Picture rgb = p;
  rgb.layout = PixelLayout::kRGB;
  rgb.pixels.resize(p.pixels.size() * 3);
  for (size_t i = 0; i < p.pixels.size(); ++i) {
    // Grey sample i fills bytes 3i to 3i + 2, so sample 2 lands at 6, 7 and 8.
    rgb.pixels[i * 3] = rgb.pixels[i * 3 + 1] = rgb.pixels[i * 3 + 2] =
        p.pixels[i];
  }
  return rgb;
}

TEST(TiffWrite, RoundTripsEveryLayoutCompressionAndTiling) {
  // A max_diff of 0 also selects the busy source picture; any other value selects the smooth one
  // and is the bound on the mean difference.
  struct Case {
    PixelLayout layout;
    std::string_view compression, predictor;
    bool tile;
    double max_diff;  // 0: every sample kept
  };
  const Case cases[] = {
      {PixelLayout::kRGB, "none", "", false, 0},
      {PixelLayout::kRGBA, "", "", false, 0},
      {PixelLayout::kGray, "lzw", "horizontal", false, 0},
      {PixelLayout::kRGB, "deflate", "horizontal", true, 0},
      {PixelLayout::kRGBA, "zstd", "", true, 0},
      {PixelLayout::kGray, "packbits", "", true, 0},
      {PixelLayout::kRGB, "jpeg", "", false, 4},
      {PixelLayout::kGray, "jpeg", "", true, 4},
      {PixelLayout::kRGBA, "webp", "", false, 4},
      {PixelLayout::kGray, "webp", "", false, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << int(c.layout) << " " << c.compression
                                      << " tile " << c.tile);
    // Neither side a whole number of tiles or strips; detail where every
    // sample is kept, a smooth picture for the lossy codings.
    const Picture source =
        c.max_diff == 0 ? Busy(61, 37, c.layout) : Gradient(61, 37, c.layout);
    // With tiles of 32x16, 61 columns need two tiles (32 + 29) and 37 rows need three (16 + 16 +
    // 5), so the right and bottom tiles are only partly filled.
    TiffSettings settings{.compression = c.compression,
                          .predictor = c.predictor,
                          .tile = c.tile,
                          .tile_width = 20,  // 32 once rounded
                          .tile_height = 16};
    auto file = EncodeTIFF(source, 90, settings);
    ASSERT_TRUE(file) << file.error().text();
    auto back = DecodeTIFF(*file);
    ASSERT_TRUE(back) << back.error().text();
    const Picture want = AsRgb(source);
    ASSERT_EQ(back->layout, want.layout);
    ASSERT_EQ(back->width, 61);
    ASSERT_EQ(back->height, 37);
    if (c.max_diff == 0 && c.layout == PixelLayout::kRGBA) {
      // The RGBA reader premultiplies and the decoder divides again, which
      // loses colour where alpha is low.
      EXPECT_LT(MeanAbsDiff(*back, want), 1.0);
    } else if (c.max_diff == 0) {
      EXPECT_EQ(back->pixels, want.pixels);
    } else {
      EXPECT_LT(MeanAbsDiff(*back, want), c.max_diff);
    }
  }
}

TEST(TiffWrite, GreyAtFewerBitsAndMinIsWhite) {
  // At 1 and 2 bits a row of 50 samples ends inside a byte (50 and 100 bits), so packing must
  // start each row on a new byte. At 4 bits it fills 25 bytes exactly.
  Picture ramp = Busy(50, 3, PixelLayout::kGray);
  for (int bits : {1, 2, 4}) {
    for (bool miniswhite : {false, true}) {
      SCOPED_TRACE(::testing::Message() << bits << " bits, " << miniswhite);
      auto file = EncodeTIFF(
          ramp, 80,
          {.tile = bits == 2, .bitdepth = bits, .miniswhite = miniswhite});
      ASSERT_TRUE(file) << file.error().text();
      auto back = DecodeTIFF(*file);
      ASSERT_TRUE(back) << back.error().text();
      // This is the highest level as well as the divisor: 1, 3 or 15.
      const int levels = (1 << bits) - 1;
      for (size_t i = 0; i < ramp.pixels.size(); ++i) {
        // Rounds to the nearest level, then scales back. At 2 bits a sample of 100 gives (300 +
        // 127) / 255 = 1, which reads back as 1 * 255 / 3 = 85. The result must be the same with
        // miniswhite, since the reader undoes the inversion. The index is i * 3 because grey comes
        // back as RGB.
        const int level = (ramp.pixels[i] * levels + 127) / 255;
        ASSERT_EQ(back->pixels[i * 3], level * 255 / levels) << "sample " << i;
      }
    }
  }
  // Colour stays at 8 bits.
  const Picture rgb = Busy(9, 9, PixelLayout::kRGB);
  auto file = EncodeTIFF(rgb, 80, {.bitdepth = 1});
  ASSERT_TRUE(file);
  EXPECT_EQ(DecodeTIFF(*file)->pixels, rgb.pixels);
}

TEST(TiffWrite, KeepsTheProfileAndRefusesWhatItCannotWrite) {
  Picture p = Busy(8, 8, PixelLayout::kRGB);
  p.icc_profile = MakeIccProfile("RGB ", 7);
  for (bool bigtiff : {false, true}) {
    auto file = EncodeTIFF(p, 80, {.bigtiff = bigtiff});
    ASSERT_TRUE(file) << file.error().text();
    // The version number follows the two byte-order marks: 42 for classic TIFF, 43 for BigTIFF.
    // Finding it at offset 2 means the file is little-endian.
    EXPECT_EQ(uint8_t((*file)[2]), bigtiff ? 43 : 42);
    EXPECT_EQ(DecodeTIFF(*file)->icc_profile, p.icc_profile);
  }
  // An unknown compression name must fail and be quoted in the error, not fall back to another
  // coding.
  auto odd = EncodeTIFF(p, 80, {.compression = "lzma2000"});
  ASSERT_FALSE(odd);
  EXPECT_EQ(odd.error().text(), "TIFF: unknown compression \"lzma2000\"");
  EXPECT_FALSE(EncodeTIFF(Picture{}, 80, {}));
}

}  // namespace
}  // namespace brevalo::basic::tiff
