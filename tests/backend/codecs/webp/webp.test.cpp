/*
 * Tests the WebP encoder and decoder by round trips, and the encoder's settings by comparing the
 * bytes it writes. Encode and EncodeWith turn a picture into bytes and record a failure if that
 * does not work; DecodeWebP gives RGBA whatever the source layout, so AsRgba brings the source to
 * the same form before comparing. Simple calls libwebp directly and gives the reference for the
 * default settings. Other tests cover size limits, damaged input and the ICC profile.
 */
#include "backend/codecs/webp/webp.h"

#include <gtest/gtest.h>
#include <webp/encode.h>

#include <string>

#include "support/picture_fixtures.h"

namespace brevalo::basic::webp {
namespace {

using image::Picture;
using image::PixelLayout;
using testing::Busy;
using testing::Gradient;
using testing::MakeIccProfile;
using testing::MeanAbsDiff;
using testing::Solid;

std::string Encode(const Picture& p, int64_t quality = 90,
                   bool lossless = false) {
  // A failed encode is recorded here and gives an empty string, so the calling test carries on and
  // its own checks run on that.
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
      // Grey is copied to the three colour channels. RGB has bpp 3, so its channel 3 gets alpha
      // 255, while RGBA copies all four. The test for grey comes first because c < bpp would hold
      // only for its first channel.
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
    // Pixel (8, 8) is in the middle of the 16x16 picture, four bytes per pixel along its row.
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
  // Without this, an encoder that ignored quality altogether would pass the two clamping checks
  // above.
  EXPECT_NE(Encode(p, 0), Encode(p, 100));
}

TEST(WebpTest, CarriesTheIccProfile) {
  for (PixelLayout layout : {PixelLayout::kRGB, PixelLayout::kRGBA}) {
    Picture p = Gradient(16, 16, layout);
    // The lossy runs matter too: the profile must come back byte for byte even where the pixels
    // only come close.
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
  // ICCP is the name of the chunk that holds a profile, so its absence from the bytes shows that
  // none was written.
  EXPECT_EQ(Encode(grey).find("ICCP"), std::string::npos);
}

TEST(WebpTest, RefusesPicturesItCannotEncode) {
  EXPECT_FALSE(EncodeWebp(Picture{}, 80, false));
  // WebP allows at most 16383 pixels a side. One more is refused as too large, and the last line
  // checks that the limit itself still encodes.
  auto wide = EncodeWebp(Solid(16384, 1, PixelLayout::kGray, {3}), 80, false);
  ASSERT_FALSE(wide);
  EXPECT_NE(wide.error().text().find("too large"), std::string::npos);
  EXPECT_EQ(wide.error().code(), image::kTooLargeCode);
  EXPECT_TRUE(EncodeWebp(Solid(16383, 1, PixelLayout::kGray, {3}), 80, false));
}

TEST(WebpTest, RefusesBadInputClearly) {
  const std::string good = Encode(Gradient(64, 64, PixelLayout::kRGB));
  std::string damaged = good;
  // Overwrites every third byte from offset 40 on. The 12-byte RIFF header stays whole, so the
  // decoder gets past the file type and has to notice the damage in the data.
  for (size_t i = 40; i < damaged.size(); i += 3) damaged[i] = char(i);
  struct Case {
    const char* name;
    std::string data;
  };
  // The PNG sample contains zero bytes, so its length of 16 is given explicitly; otherwise the
  // string would end at the first zero. The text sample begins with RIFF but has no WebP after it.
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
    // Searching backwards from position 0 can match only at the start, so this tests for the
    // prefix.
    EXPECT_EQ(decoded.error().text().rfind("WebP: ", 0), 0u) << c.name;
  }
}

TEST(WebpTest, RefusesPicturesAboveTheByteLimit) {
  // Decoded as RGBA the picture takes 100 * 50 * 4 = 20000 bytes, which is just accepted, while a
  // limit of 19999 is refused.
  const std::string webp = Encode(Gradient(100, 50, PixelLayout::kRGB));
  EXPECT_TRUE(DecodeWebP(webp, 20000));
  auto refused = DecodeWebP(webp, 19999);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().text().find("more than the limit of 19999"),
            std::string::npos)
      << refused.error().text();
  EXPECT_EQ(refused.error().code(), image::kTooLargeCode);
}

std::string EncodeWith(const Picture& p, const WebpSettings& settings,
                       int64_t quality = 75, bool lossless = false) {
  auto bytes = EncodeWebp(p, quality, lossless, settings);
  EXPECT_TRUE(bytes.has_value()) << bytes.error().text();
  return bytes.value_or("");
}

// libwebp's simple lossy encoding functions, which the defaults must match
// (lossless goes to EncodeWebpLossless, tested on its own).
std::string Simple(const Picture& p, float quality) {
  uint8_t* out = nullptr;
  const int w = p.width, h = p.height, stride = int(p.stride());
  // Anything but kRGBA is read as three bytes per pixel, so a grey picture must not be passed in.
  const size_t size =
      p.layout == PixelLayout::kRGBA
          ? WebPEncodeRGBA(p.pixels.data(), w, h, stride, quality, &out)
          : WebPEncodeRGB(p.pixels.data(), w, h, stride, quality, &out);
  // libwebp allocates the output, so it is copied into the string first and then released with
  // WebPFree.
  std::string bytes(reinterpret_cast<const char*>(out), size);
  WebPFree(out);
  return bytes;
}

TEST(WebpSettingsTest, DefaultsWriteWhatTheSimpleFunctionsWrite) {
  for (PixelLayout layout : {PixelLayout::kRGB, PixelLayout::kRGBA}) {
    // Comparing whole files catches a default that differs from libwebp's own even when the
    // decoded pictures would look alike.
    const Picture p = Busy(40, 32, layout);
    EXPECT_EQ(EncodeWith(p, {}, 75), Simple(p, 75)) << int(layout);
  }
}

TEST(WebpSettingsTest, EachSettingChangesTheStream) {
  const Picture p = Busy(64, 64, PixelLayout::kRGBA);
  const std::string defaults = EncodeWith(p, {});
  struct Case {
    const char* name;
    WebpSettings settings;
  };
  const Case cases[] = {
      {"method 0", {.method = 0}},
      {"method 6", {.method = 6}},
      {"sharp YUV", {.sharp_yuv = true}},
      {"alpha quality 20", {.alpha_quality = 20}},
  };
  for (const Case& c : cases) {
    const std::string bytes = EncodeWith(p, c.settings);
    // Different bytes show that the setting reached libwebp. The decode after it shows that the
    // file is still valid.
    EXPECT_NE(bytes, defaults) << c.name;
    auto decoded = DecodeWebP(bytes);
    ASSERT_TRUE(decoded) << c.name;
    // The bound is loose because method 0 and coarse alpha cost some accuracy; it only rules out a
    // wrong picture.
    EXPECT_LT(MeanAbsDiff(*decoded, p), 30.0) << c.name;  // the picture
  }
  // The slowest method and a coarse alpha plane make fewer bytes.
  EXPECT_LT(EncodeWith(p, {.method = 6}).size(),
            EncodeWith(p, {.method = 0}).size());
  EXPECT_LT(EncodeWith(p, {.alpha_quality = 20}).size(), defaults.size());
  // Out-of-range values are clamped, not refused.
  EXPECT_EQ(EncodeWith(p, {.method = 9}), EncodeWith(p, {.method = 6}));
  // Both must give the same bytes: -5 is taken as 0, just as method 9 above is taken as 6.
  EXPECT_EQ(EncodeWith(p, {.alpha_quality = -5}),
            EncodeWith(p, {.alpha_quality = 0}));
  // Sharp YUV is a lossy conversion: lossless ignores it.
  EXPECT_EQ(EncodeWith(p, {.sharp_yuv = true}, 75, true),
            EncodeWith(p, {}, 75, true));
}

}  // namespace
}  // namespace brevalo::basic::webp
