/*
 * Tests the palette PNG encoder by decoding what it writes and comparing that with the source. A
 * generated picture with far more colours than a palette holds goes through EncodePalettePNG at
 * several bit depths, with the lossless encoding of the same picture as the size to beat.
 * EncodePNG is then tried at different qualities, where only the file size is compared.
 */
#include "backend/codecs/png/png_palette.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "backend/codecs/png/png.h"
#include "backend/codecs/png/png_lossless.h"
#include "support/picture_fixtures.h"

namespace brevalo::basic::png {
namespace {

using image::Picture;
using image::PixelLayout;
using testing::Gradient;

// A photo-like picture with translucent parts: far more than 256 colours.
Picture Photo(int width, int height) {
  Picture p = Gradient(width, height, PixelLayout::kRGBA);
  uint32_t seed = 321;
  for (size_t i = 0; i < p.pixels.size(); ++i) {
    // The fixed seed gives the same noise on each run, so the size and closeness bounds below meet
    // the same picture every time.
    seed = seed * 1664525 + 1013904223;
    if (i % 4 == 3) {
      p.pixels[i] = (i / 4) % 7 == 0 ? 0 : 255;
    } else {
      // The top three bits of seed are 0 to 7, so the noise runs from -4 to 3. The clamp keeps a
      // sample of 2 with noise -4 at 0; the cast alone would wrap it to 254.
      p.pixels[i] =
          uint8_t(std::clamp(int(p.pixels[i]) + int(seed >> 29) - 4, 0, 255));
    }
  }
  return p;
}

size_t DistinctColours(const Picture& p) {
  std::set<uint32_t> seen;
  const int bpp = image::BytesPerPixel(p.layout);
  for (size_t i = 0; i < p.pixels.size(); i += size_t(bpp)) {
    uint32_t c = 0;
    // Four 8-bit channels fill the 32-bit key, so pixels that differ only in alpha count as
    // different colours.
    for (int k = 0; k < bpp; ++k) c = c << 8 | p.pixels[i + size_t(k)];
    seen.insert(c);
  }
  return seen.size();
}

TEST(PngPaletteTest, QuantisesToTheDepthsColoursAndStaysClose) {
  const Picture p = Photo(120, 80);
  auto lossless = EncodeLosslessPNG(p);
  ASSERT_TRUE(lossless);
  struct Case {
    int64_t bitdepth;
    double dither;
    size_t most_colours;
  };
  for (const Case c : {Case{8, 1.0, 256}, Case{8, 0.0, 256}, Case{4, 1.0, 16},
                       Case{1, 0.5, 2}}) {
    SCOPED_TRACE(c.bitdepth);
    auto png = EncodePalettePNG(
        p, {.quality = 80, .dither = c.dither, .bitdepth = c.bitdepth});
    ASSERT_TRUE(png) << png.error().text();
    EXPECT_LT(png->size(), lossless->size());
    // The IHDR colour type is at offset 25, after 8 signature bytes, 8 of chunk length and type, 8
    // of width and height and 1 of bit depth.
    EXPECT_EQ(uint8_t((*png)[25]), 3);  // palette
    auto decoded = DecodePNG(*png);
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->layout, PixelLayout::kRGBA);
    EXPECT_LE(DistinctColours(*decoded), c.most_colours);
    // Clear pixels stay clear and opaque ones opaque, close in colour.
    double diff = 0;
    size_t opaque = 0;
    for (size_t i = 3; i < p.pixels.size(); i += 4) {
      ASSERT_EQ(decoded->pixels[i] == 0, p.pixels[i] == 0) << i;
      if (p.pixels[i] == 0) continue;
      ++opaque;
      for (size_t k = i - 3; k < i; ++k) {
        diff += std::abs(int(decoded->pixels[k]) - int(p.pixels[k]));
      }
    }
    // The mean is taken over the three colour samples of opaque pixels. It is bounded only at 8
    // bits, as 16 or 2 colours cannot follow the gradient closely.
    if (c.bitdepth == 8) EXPECT_LT(diff / double(opaque * 3), 4.0);
  }
}

TEST(PngPaletteTest, NeverLargerThanTheLosslessFile) {
  // Few colours in large flat areas: the lossless palette is already exact
  // and small; quantising cannot beat it.
  Picture flat = testing::Solid(200, 100, PixelLayout::kRGB, {10, 20, 30});
  // The picture has 200 * 100 * 3 = 60000 bytes, so this turns the first 50 rows grey and leaves
  // two colours in all.
  for (size_t i = 0; i < flat.pixels.size() / 2; ++i) flat.pixels[i] = 200;
  auto lossless = EncodeLosslessPNG(flat);
  ASSERT_TRUE(lossless);
  for (int64_t quality : {1, 50, 99}) {
    auto png = EncodePNG(flat, quality);
    ASSERT_TRUE(png);
    EXPECT_LE(png->size(), lossless->size()) << quality;
  }
  auto exact = EncodePalettePNG(flat, {.quality = 99});
  ASSERT_TRUE(exact);
  EXPECT_EQ(DecodePNG(*exact)->pixels, flat.pixels);
}

TEST(PngPaletteTest, LowerQualityIsNoLarger) {
  const Picture p = Photo(160, 100);
  auto high = EncodePNG(p, 95), low = EncodePNG(p, 20);
  ASSERT_TRUE(high && low);
  EXPECT_LE(low->size(), high->size());
  EXPECT_FALSE(EncodePalettePNG(Picture{}, {}));
}

}  // namespace
}  // namespace brevalo::basic::png
