/*
 * Checks the lossless WebP encoder by decoding its output and comparing the samples with the
 * source picture. Gradient pictures in grey, RGB and RGBA pass through EncodeWebpLossless at
 * several efforts and back through DecodeWebP, which yields RGBA whatever the source layout was.
 * Further checks cover the size at top effort and the pictures that must be refused.
 */
#include <gtest/gtest.h>

#include <string>

#include "backend/codecs/webp/webp.h"
#include "support/picture_fixtures.h"

namespace brevalo::basic::webp {
namespace {

using image::Picture;
using image::PixelLayout;
using testing::Gradient;

// Every alpha level, and colours under fully clear pixels that libwebp
// would otherwise be free to replace.
Picture Translucent(int width, int height) {
  Picture p = Gradient(width, height, PixelLayout::kRGBA);
  for (size_t i = 0; i < p.pixels.size(); i += 4) {
    // Alpha steps by one per pixel and wraps at 256, so a picture needs at least 256 pixels to
    // show every level; 20 by 20 gives 400.
    p.pixels[i + 3] = uint8_t((i / 4) % 256);
    p.pixels[i + 1] = uint8_t(i * 7);
  }
  return p;
}

TEST(WebpLosslessTest, DecodesToEverySampleOfThePicture) {
  Picture grey = Gradient(50, 30, PixelLayout::kGray);
  Picture rgb = Gradient(50, 30, PixelLayout::kRGB);
  for (const Picture& p : {Translucent(64, 40), grey, rgb}) {
    for (int64_t effort : {0, 4, 6}) {
      SCOPED_TRACE(effort);
      auto webp = EncodeWebpLossless(p, effort);
      ASSERT_TRUE(webp) << webp.error().text();
      auto decoded = DecodeWebP(*webp);
      ASSERT_TRUE(decoded);
      Picture expected = p;
      if (p.layout != PixelLayout::kRGBA) {  // decoded as opaque RGBA
        expected.layout = PixelLayout::kRGBA;
        expected.pixels.clear();
        const int bpp = image::BytesPerPixel(p.layout);
        for (size_t i = 0; i < p.pixels.size(); i += size_t(bpp)) {
          const uint8_t* s = p.pixels.data() + i;
          // A grey sample fills all three colours: 90 becomes 90, 90, 90, 255.
          expected.pixels.insert(
              expected.pixels.end(),
              {s[0], s[bpp == 1 ? 0 : 1], s[bpp == 1 ? 0 : 2], 255});
        }
      }
      EXPECT_EQ(decoded->pixels, expected.pixels);
    }
  }
  // The plain encoder's lossless switch is the same exact encoder.
  const Picture p = Translucent(20, 20);
  EXPECT_EQ(*EncodeWebp(p, 80, true), *EncodeWebpLossless(p));
}

TEST(WebpLosslessTest, TopEffortIsNoLargerAndBadPicturesAreRefused) {
  const Picture p = Translucent(96, 64);
  auto fast = EncodeWebpLossless(p, 0), top = EncodeWebpLossless(p, 6);
  ASSERT_TRUE(fast && top);
  EXPECT_LE(top->size(), fast->size());
  EXPECT_FALSE(EncodeWebpLossless(Picture{}));
  // WebP allows at most 16383 pixels a side, so this width is one too many.
  Picture wide = testing::Solid(16384, 1, PixelLayout::kGray, {1});
  EXPECT_FALSE(EncodeWebpLossless(wide));
}

}  // namespace
}  // namespace brevalo::basic::webp
