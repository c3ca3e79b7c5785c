#include "backend/codecs/webp/webp.h"

#include <gtest/gtest.h>

#include <string>

#include "support/picture_fixtures.h"

namespace brevalo::basic::webp {
namespace {

using image::Picture;
using image::PixelLayout;
using testing::Gradient;
using testing::MakeIccProfile;
using testing::MeanAbsDiff;
using testing::Solid;

std::string Encode(const Picture& p, int64_t quality = 90,
                   bool lossless = false) {
  auto bytes = EncodeWebp(p, quality, lossless);
  EXPECT_TRUE(bytes.has_value()) << bytes.error().text();
  return bytes.value_or("");
}

// The picture as the straight RGBA that decoding gives.
Picture AsRgba(const Picture& p) {
  Picture out = Solid(p.width, p.height, PixelLayout::kRGBA, {0, 0, 0, 255});
  const int bpp = image::BytesPerPixel(p.layout);
  for (size_t i = 0; i < size_t(p.width) * p.height; ++i) {
    for (int c = 0; c < 4; ++c) {
      out.pixels[i * 4 + c] = p.layout == PixelLayout::kGray
                                  ? (c < 3 ? p.pixels[i] : 255)
                              : c < bpp ? p.pixels[i * bpp + c]
                                        : 255;
    }
  }
  return out;
}

TEST(WebpTest, RoundTripsEveryLayout) {
  for (PixelLayout layout :
       {PixelLayout::kGray, PixelLayout::kRGB, PixelLayout::kRGBA}) {
    Picture source = Gradient(64, 48, layout);
    for (bool lossless : {false, true}) {
      auto decoded = DecodeWebP(Encode(source, 90, lossless));
      ASSERT_TRUE(decoded) << decoded.error().text();
      EXPECT_EQ(decoded->width, 64);
      EXPECT_EQ(decoded->height, 48);
      EXPECT_EQ(decoded->layout, PixelLayout::kRGBA);
      if (lossless) {
        EXPECT_EQ(decoded->pixels, AsRgba(source).pixels);
      } else {
        EXPECT_LT(MeanAbsDiff(*decoded, AsRgba(source)), 4.0);
      }
    }
  }
}

// libwebp takes straight alpha: a half-transparent red must come back red,
// not darkened towards black.
TEST(WebpTest, KeepsStraightAlpha) {
  Picture red = Solid(16, 16, PixelLayout::kRGBA, {255, 0, 0, 128});
  for (bool lossless : {false, true}) {
    auto decoded = DecodeWebP(Encode(red, 90, lossless));
    ASSERT_TRUE(decoded);
    const uint8_t* px = decoded->row(8) + 8 * 4;
    EXPECT_GE(px[0], 245) << "lossless " << lossless;
    EXPECT_LE(px[1], 10);
    EXPECT_NEAR(px[3], 128, 2);
  }
}

TEST(WebpTest, QualityIsClampedTo0Through100) {
  Picture p = Gradient(40, 40, PixelLayout::kRGB);
  EXPECT_EQ(Encode(p, -7), Encode(p, 0));
  EXPECT_EQ(Encode(p, 250), Encode(p, 100));
  EXPECT_NE(Encode(p, 0), Encode(p, 100));
}

TEST(WebpTest, CarriesTheIccProfile) {
  for (PixelLayout layout : {PixelLayout::kRGB, PixelLayout::kRGBA}) {
    Picture p = Gradient(16, 16, layout);
    p.icc_profile = MakeIccProfile("RGB ", 5, 1000);
    for (bool lossless : {false, true}) {
      auto decoded = DecodeWebP(Encode(p, 80, lossless));
      ASSERT_TRUE(decoded);
      EXPECT_EQ(decoded->icc_profile, p.icc_profile);
      EXPECT_LT(MeanAbsDiff(*decoded, AsRgba(p)), 4.0);
    }
  }
  Picture grey = Gradient(16, 16, PixelLayout::kGray);
  grey.icc_profile = MakeIccProfile("GRAY");  // the output is RGB: left out
  EXPECT_EQ(Encode(grey).find("ICCP"), std::string::npos);
}

TEST(WebpTest, RefusesPicturesItCannotEncode) {
  EXPECT_FALSE(EncodeWebp(Picture{}, 80, false));
  auto wide = EncodeWebp(Solid(16384, 1, PixelLayout::kGray, {3}), 80, false);
  ASSERT_FALSE(wide);
  EXPECT_NE(wide.error().text().find("too large"), std::string::npos);
  EXPECT_EQ(wide.error().code(), image::kTooLargeCode);
  EXPECT_TRUE(EncodeWebp(Solid(16383, 1, PixelLayout::kGray, {3}), 80, false));
}

TEST(WebpTest, RefusesBadInputClearly) {
  const std::string good = Encode(Gradient(64, 64, PixelLayout::kRGB));
  std::string damaged = good;
  for (size_t i = 40; i < damaged.size(); i += 3) damaged[i] = char(i);
  struct Case {
    const char* name;
    std::string data;
  };
  const Case cases[] = {
      {"empty", ""},
      {"header only", good.substr(0, 30)},
      {"truncated", good.substr(0, good.size() * 6 / 10)},
      {"damaged", damaged},
      {"mislabelled PNG", std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16)},
      {"text", "RIFF but not really"},
  };
  for (const Case& c : cases) {
    auto decoded = DecodeWebP(c.data);
    ASSERT_FALSE(decoded) << c.name;
    EXPECT_EQ(decoded.error().text().rfind("WebP: ", 0), 0u) << c.name;
  }
}

TEST(WebpTest, RefusesPicturesAboveTheByteLimit) {
  const std::string webp = Encode(Gradient(100, 50, PixelLayout::kRGB));
  EXPECT_TRUE(DecodeWebP(webp, 20000));
  auto refused = DecodeWebP(webp, 19999);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().text().find("more than the limit of 19999"),
            std::string::npos)
      << refused.error().text();
  EXPECT_EQ(refused.error().code(), image::kTooLargeCode);
}

}  // namespace
}  // namespace brevalo::basic::webp
