/*
 * Checks that the lossless PNG encoder keeps each sample while choosing a compact colour type and
 * bit depth. Pictures with a known number of colours, greys or alphas are generated, encoded with
 * EncodeLosslessPNG and decoded with DecodePNG. The chosen type is read straight from the header
 * bytes, and pixels are compared through AsRgba because the decoded layout may differ from the
 * source's. Effort levels, ICC profiles and invalid pictures have tests of their own.
 */
#include "backend/codecs/png/png_lossless.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backend/codecs/png/png.h"
#include "support/picture_fixtures.h"

namespace brevalo::basic::png {
namespace {

using image::Picture;
using image::PixelLayout;
using testing::Gradient;
using testing::MakeIccProfile;
using testing::Solid;

// Every pixel as straight RGBA, whatever the layout.
std::vector<uint8_t> AsRgba(const Picture& p) {
  // Puts source and decoded picture in one form: an opaque RGBA source may come back as RGB, and
  // both give the same list here.
  std::vector<uint8_t> out;
  const size_t n = size_t(p.width) * size_t(p.height);
  out.reserve(n * 4);
  for (size_t i = 0; i < n; ++i) {
    switch (p.layout) {
      case PixelLayout::kGray:
        out.insert(out.end(), {p.pixels[i], p.pixels[i], p.pixels[i], 255});
        break;
      case PixelLayout::kRGB:
        out.insert(out.end(), p.pixels.begin() + long(i * 3),
                   p.pixels.begin() + long(i * 3 + 3));
        out.push_back(255);
        break;
      case PixelLayout::kRGBA:
        out.insert(out.end(), p.pixels.begin() + long(i * 4),
                   p.pixels.begin() + long(i * 4 + 4));
        break;
    }
  }
  return out;
}

// Colour type and bit depth from the IHDR chunk.
int ColourType(const std::string& png) { return uint8_t(png[25]); }
// The IHDR data starts at byte 16, after the signature, length and type. Width and height take
// four bytes each, so the depth is byte 24 and the colour type byte 25.
int BitDepth(const std::string& png) { return uint8_t(png[24]); }

// A picture with every alpha level and colours under clear pixels that a
// premultiplied round trip would lose (and it did, by up to 111 levels).
Picture Translucent(int width, int height) {
  Picture p = Gradient(width, height, PixelLayout::kRGBA);
  for (size_t i = 0; i < p.pixels.size(); i += 4) {
    // Alpha counts up from 0 to 255 and starts again, so the picture needs at least 256 pixels to
    // hold each level; 64x40 has 2560. Red is derived from it on the next line, so alpha must be
    // set first: alpha 0 gives red 255 and alpha 255 gives 128.
    p.pixels[i + 3] = uint8_t((i / 4) % 256);  // alpha 0 included
    p.pixels[i] = uint8_t(255 - p.pixels[i + 3] / 2);
  }
  return p;
}

// n distinct opaque colours in a w x h picture, scattered.
Picture Colours(int w, int h, int n, bool grey = false) {
  Picture p;
  p.width = w;
  p.height = h;
  p.layout = grey ? PixelLayout::kGray : PixelLayout::kRGB;
  p.pixels.resize(p.stride() * size_t(h));
  uint32_t seed = 99;
  for (int i = 0; i < w * h; ++i) {
    seed = seed * 1664525 + 1013904223;
    // The first n pixels take the colours 0 to n - 1 in turn, which guarantees that each occurs as
    // long as w * h is at least n. The rest pick among the same colours from a fixed seed, so each
    // run gives the same picture.
    const int c = i < n ? i : int((seed >> 8) % uint32_t(n));
    if (grey) {
      // Spreads the greys evenly over 0 to 255: two give 0 and 255, sixteen give multiples of 17.
      // These are the values 1-bit and 4-bit grey can express exactly. The max avoids a division
      // by zero for a single colour.
      p.pixels[size_t(i)] = uint8_t(c * (255 / std::max(1, n - 1)));
    } else {
      // Colour c from a hash of c: no channel predicts another.
      const uint32_t h = (uint32_t(c) + 1) * 2654435761u;
      // Red alone does not tell 257 colours apart, as 256 wraps to 0. The hash bytes do: green is
      // 0x9E for colour 0 and 0xD5 for colour 256.
      p.pixels[size_t(i) * 3] = uint8_t(c);
      p.pixels[size_t(i) * 3 + 1] = uint8_t(h >> 24);
      p.pixels[size_t(i) * 3 + 2] = uint8_t(h >> 16);
    }
  }
  return p;
}

TEST(PngLosslessTest, EveryLayoutDecodesToTheSameSamplesInTheSmallestType) {
  Picture half_clear = Gradient(30, 20, PixelLayout::kRGBA);
  // Starts at the first alpha byte and steps over two pixels, so every other pixel becomes clear
  // but keeps its colour.
  for (size_t i = 3; i < half_clear.pixels.size(); i += 8) {
    half_clear.pixels[i] = 0;
  }
  Picture grey_alpha = Gradient(300, 200, PixelLayout::kRGBA);
  for (size_t i = 0; i < grey_alpha.pixels.size(); i += 4) {
    grey_alpha.pixels[i + 1] = grey_alpha.pixels[i + 2] = grey_alpha.pixels[i];
  }
  Picture opaque_rgba = Gradient(30, 20, PixelLayout::kRGBA);
  for (size_t i = 3; i < opaque_rgba.pixels.size(); i += 4) {
    opaque_rgba.pixels[i] = 255;
  }
  struct Case {
    const char* name;
    Picture picture;
    int colour_type;  // -1: either truecolour or palette, by trial
    int depth;
  };
  // PNG colour types: 2 is RGB, 3 palette, 4 grey with alpha and 6 RGBA. The palette depth is the
  // smallest that can index the colours, and 257 is one more than eight bits can. A width of 33
  // leaves the last byte of a packed row partly unused: 33 one-bit pixels take five bytes.
  const Case cases[] = {
      {"translucent, every alpha", Translucent(64, 40), 6, 8},
      {"half clear, colours kept", half_clear, 6, 8},
      {"opaque alpha dropped", opaque_rgba, 2, 8},
      {"two colours: 1-bit palette", Colours(33, 7, 2), 3, 1},
      {"four colours: 2-bit palette", Colours(33, 7, 4), 3, 2},
      {"sixteen colours: 4-bit palette", Colours(33, 7, 16), 3, 4},
      {"256 colours: 8-bit palette", Colours(128, 128, 256), 3, 8},
      {"257 colours: no palette", Colours(128, 128, 257), 2, 8},
      {"grey 1-bit", Colours(33, 7, 2, true), -1, 1},
      {"grey 4-bit", Colours(33, 7, 16, true), -1, 4},
      {"grey 8-bit", Gradient(300, 200, PixelLayout::kGray), -1, 8},
      {"grey with alpha", grey_alpha, 4, 8},
      // A palette's own chunks outweigh one pixel's four bytes.
      {"one pixel", Solid(1, 1, PixelLayout::kRGBA, {1, 2, 3, 4}), 6, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto png = EncodeLosslessPNG(c.picture);
    ASSERT_TRUE(png) << png.error().text();
    // A type of -1 skips this check; the bit depth is still compared.
    if (c.colour_type >= 0) {
      EXPECT_EQ(ColourType(*png), c.colour_type);
    }
    EXPECT_EQ(BitDepth(*png), c.depth);
    auto decoded = DecodePNG(*png);
    ASSERT_TRUE(decoded) << decoded.error().text();
    ASSERT_EQ(decoded->width, c.picture.width);
    ASSERT_EQ(decoded->height, c.picture.height);
    EXPECT_EQ(AsRgba(*decoded), AsRgba(c.picture));
  }
}

// Goes through EncodePNG, not the lossless function, to show that quality 100 loses nothing even
// in the colours under clear pixels.
TEST(PngLosslessTest, QualityHundredKeepsTranslucentPixelsExactly) {
  const Picture p = Translucent(97, 31);
  auto png = EncodePNG(p, 100);
  ASSERT_TRUE(png);
  auto decoded = DecodePNG(*png);
  ASSERT_TRUE(decoded);
  ASSERT_EQ(decoded->layout, PixelLayout::kRGBA);
  EXPECT_EQ(decoded->pixels, p.pixels);
}

TEST(PngLosslessTest, HigherEffortIsNeverLarger) {
  Picture p = Gradient(200, 120, PixelLayout::kRGB);
  uint32_t seed = 7;
  for (uint8_t& v : p.pixels) {
    seed = seed * 1664525 + 1013904223;
    // Adds 0 to 3 to each sample from the top two bits of the seed, so the smooth gradient is no
    // longer trivial to compress.
    v = uint8_t(v + (seed >> 30));
  }
  // The largest possible size lets the first effort pass; after that each file may equal the one
  // before but not exceed it.
  size_t previous = SIZE_MAX;
  for (int64_t effort : {1, 7, 10}) {
    SCOPED_TRACE(effort);
    auto png = EncodeLosslessPNG(p, effort);
    ASSERT_TRUE(png);
    EXPECT_LE(png->size(), previous);
    previous = png->size();
    EXPECT_EQ(DecodePNG(*png)->pixels, p.pixels);
  }
}

TEST(PngLosslessTest, ColourProfileDecidesBetweenGreyAndColourLayouts) {
  Picture grey_rgb_profile = Gradient(40, 30, PixelLayout::kGray);
  grey_rgb_profile.layout = PixelLayout::kGray;
  Picture as_rgb;
  as_rgb.width = 40;
  as_rgb.height = 30;
  as_rgb.layout = PixelLayout::kRGB;
  // Repeats each grey three times, so the picture is RGB in layout but grey in content, and only
  // its profile speaks against a grey PNG.
  for (uint8_t v : grey_rgb_profile.pixels) {
    as_rgb.pixels.insert(as_rgb.pixels.end(), {v, v, v});
  }
  as_rgb.icc_profile = MakeIccProfile("RGB ", 5, 3000);
  auto png = EncodeLosslessPNG(as_rgb);
  ASSERT_TRUE(png);
  // An RGB profile in a grey PNG would be invalid: colour it stays.
  EXPECT_NE(ColourType(*png), 0);
  auto decoded = DecodePNG(*png);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->icc_profile, as_rgb.icc_profile);
  EXPECT_EQ(AsRgba(*decoded), AsRgba(as_rgb));

  // The opposite case: a grey profile fits colour type 0, so the picture is stored as grey and
  // keeps its profile.
  grey_rgb_profile.icc_profile = MakeIccProfile("GRAY", 6, 3000);
  png = EncodeLosslessPNG(grey_rgb_profile);
  ASSERT_TRUE(png);
  EXPECT_EQ(ColourType(*png), 0);
  decoded = DecodePNG(*png);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->icc_profile, grey_rgb_profile.icc_profile);
}

TEST(PngLosslessTest, RefusesWhatIsNoPicture) {
  EXPECT_FALSE(EncodeLosslessPNG(Picture{}));
  Picture short_buffer = Solid(4, 4, PixelLayout::kRGB, {1, 2, 3});
  // A 4x4 RGB picture needs 48 bytes and this one is left with 47, so its buffer no longer matches
  // its size and it must be refused.
  short_buffer.pixels.pop_back();
  EXPECT_FALSE(EncodeLosslessPNG(short_buffer));
}

}  // namespace
}  // namespace brevalo::basic::png
