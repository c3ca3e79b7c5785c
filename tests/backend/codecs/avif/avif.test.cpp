/*
 * Encodes small generated pictures with EncodeAVIF and checks the files from two sides. Pixels,
 * size, layout and ICC profile come back through heif::DecodeHEIF, while coded depth, chroma
 * format and colour codes are read by Parse with libavif's own header parser. Encode records a
 * failed encode and passes on an empty string, so the check that follows fails too instead of the
 * test reading a missing value. Lossy results are held to a mean difference, lossless ones to
 * exact equality.
 */
#include "backend/codecs/avif/avif.h"

#include <avif/avif.h>
#include <gtest/gtest.h>

#include <string>

#include "backend/codecs/heif/heif.h"
#include "support/picture_fixtures.h"

namespace brevalo::basic::avif {
namespace {

using image::Picture;
using image::PixelLayout;
using testing::Busy;
using testing::Gradient;
using testing::MakeIccProfile;
using testing::MeanAbsDiff;

// A failure here does not stop the calling test: EXPECT records it and the caller gets an empty
// string. The error text is read just on failure, because gtest evaluates the streamed part only
// then.
std::string Encode(const Picture& p, int64_t quality = 80,
                   bool lossless = false, const Tuning& tuning = {}) {
  auto bytes = EncodeAVIF(p, quality, lossless, tuning);
  EXPECT_TRUE(bytes.has_value()) << bytes.error().text();
  return bytes.value_or("");
}

// What the encoder was given, as the decoder gives it back: grey is spread
// over RGB.
Picture AsRgb(const Picture& p) {
  // Colour layouts pass through unchanged, so callers can wrap a source without asking for its
  // layout.
  if (p.layout != PixelLayout::kGray) return p;
  Picture rgb = p;
  rgb.layout = PixelLayout::kRGB;
  rgb.pixels.resize(p.pixels.size() * 3);
  // Reads from p, not from rgb: after the resize the grey samples still fill the first third of
  // rgb.pixels, and the loop overwrites them as it goes. Grey sample 5 lands in bytes 15, 16 and
  // 17.
  for (size_t i = 0; i < p.pixels.size(); ++i) {
    rgb.pixels[i * 3] = rgb.pixels[i * 3 + 1] = rgb.pixels[i * 3 + 2] =
        p.pixels[i];
  }
  return rgb;
}

TEST(AvifTest, RoundTripsEveryLayout) {
  for (PixelLayout layout :
       {PixelLayout::kGray, PixelLayout::kRGB, PixelLayout::kRGBA}) {
    for (bool lossless : {false, true}) {
      SCOPED_TRACE(::testing::Message() << int(layout) << "/" << lossless);
      const Picture source = Gradient(64, 48, layout);
      const std::string file = Encode(source, 80, lossless);
      // The first four bytes are the box size, so the box type "ftyp" and the major brand "avif"
      // are the eight bytes from offset 4.
      EXPECT_EQ(file.substr(4, 8), "ftypavif");
      auto decoded = heif::DecodeHEIF(file);
      ASSERT_TRUE(decoded) << decoded.error().text();
      EXPECT_EQ(decoded->width, 64);
      EXPECT_EQ(decoded->height, 48);
      // Grey has no layout of its own on the way back: it is expected as RGB, while alpha has to
      // survive as RGBA.
      EXPECT_EQ(decoded->layout, layout == PixelLayout::kRGBA
                                     ? PixelLayout::kRGBA
                                     : PixelLayout::kRGB);
      if (lossless) {
        EXPECT_EQ(decoded->pixels, AsRgb(source).pixels);
      } else {
        EXPECT_LT(MeanAbsDiff(*decoded, AsRgb(source)), 4.0);
      }
    }
  }
}

TEST(AvifTest, QualityTradesBytesForFidelity) {
  const Picture source = Gradient(128, 96, PixelLayout::kRGB);
  const std::string coarse = Encode(source, 20);
  const std::string fine = Encode(source, 95);
  EXPECT_LT(coarse.size(), fine.size());
  auto coarse_picture = heif::DecodeHEIF(coarse);
  auto fine_picture = heif::DecodeHEIF(fine);
  // Both results are dereferenced below, so the test has to stop here if either decode failed.
  ASSERT_TRUE(coarse_picture && fine_picture);
  EXPECT_LT(MeanAbsDiff(*fine_picture, source),
            MeanAbsDiff(*coarse_picture, source));
}

TEST(AvifTest, EmbedsOnlyAnRgbProfile) {
  Picture source = Gradient(32, 24, PixelLayout::kRGB);
  // The colour space signature in an ICC header is four characters, hence the trailing space in
  // "RGB ".
  source.icc_profile = MakeIccProfile("RGB ", 3, 500);
  auto kept = heif::DecodeHEIF(Encode(source));
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->icc_profile, source.icc_profile);

  // A grey profile does not describe RGB samples. The encode must still succeed, with the profile
  // left out.
  source.icc_profile = MakeIccProfile("GRAY", 3);
  auto dropped = heif::DecodeHEIF(Encode(source));
  ASSERT_TRUE(dropped);
  EXPECT_TRUE(dropped->icc_profile.empty());
}

TEST(AvifTest, EveryBuiltInEncoderWritesAReadableFile) {
  // SVT-AV1 takes nothing under 64 pixels a side.
  const Picture source = Gradient(64, 64, PixelLayout::kRGB);
  for (std::string_view codec : {"aom", "rav1e", "svt"}) {
    SCOPED_TRACE(codec);
    auto bytes = EncodeAVIF(source, 60, false, Tuning{codec, 8, 1});
    ASSERT_TRUE(bytes) << bytes.error().text();
    auto decoded = heif::DecodeHEIF(*bytes);
    ASSERT_TRUE(decoded) << decoded.error().text();
    EXPECT_LT(MeanAbsDiff(*decoded, source), 6.0);
  }
}

TEST(AvifTest, RefusesWhatItCannotEncode) {
  EXPECT_FALSE(EncodeAVIF(Picture{}, 80, false));
  Picture short_buffer = Gradient(8, 8, PixelLayout::kRGB);
  // 191 bytes remain where 8 x 8 x 3 = 192 are needed, while width and height still claim the full
  // picture.
  short_buffer.pixels.pop_back();
  EXPECT_FALSE(EncodeAVIF(short_buffer, 80, false));
  auto unknown = EncodeAVIF(Gradient(8, 8, PixelLayout::kRGB), 80, false,
                            Tuning{"x264", 6, 1});
  ASSERT_FALSE(unknown);
  EXPECT_NE(unknown.error().text().find("no x264 encoder"), std::string::npos);
}

// What a file's header says of its picture, as libavif reads it.
struct Coded {
  // These defaults remain when parsing fails. Depth 0 and no pixel format match none of the
  // expected values, so an unreadable file shows up as a failed comparison.
  uint32_t depth = 0;
  avifPixelFormat format = AVIF_PIXEL_FORMAT_NONE;
  int primaries = 0, transfer = 0, matrix = 0;
  bool icc = false;
};

Coded Parse(const std::string& file) {
  avifDecoder* decoder = avifDecoderCreate();
  Coded c;
  // The decoder reads straight from the string's memory without copying it, so file has to outlive
  // the decoder. Parsing reads the container's headers and decodes no pixels.
  if (avifDecoderSetIOMemory(decoder,
                             reinterpret_cast<const uint8_t*>(file.data()),
                             file.size()) == AVIF_RESULT_OK &&
      avifDecoderParse(decoder) == AVIF_RESULT_OK) {
    const avifImage* image = decoder->image;
    // The image belongs to the decoder, so its values are copied out before the decoder is
    // destroyed.
    c = {image->depth,
         image->yuvFormat,
         image->colorPrimaries,
         image->transferCharacteristics,
         image->matrixCoefficients,
         image->icc.size > 0};
  }
  avifDecoderDestroy(decoder);
  return c;
}

TEST(AvifTuningTest, DepthAndChromaFollowTheTuning) {
  struct Case {
    int depth;
    bool subsample;
    uint32_t coded_depth;
    avifPixelFormat format;
  };
  // The last three rows ask for depths AV1 does not have: 1 is coded as 8, 11 as 10 and 16 as 12.
  const Case cases[] = {
      {8, true, 8, AVIF_PIXEL_FORMAT_YUV420},
      {8, false, 8, AVIF_PIXEL_FORMAT_YUV444},
      {10, true, 10, AVIF_PIXEL_FORMAT_YUV420},
      {12, false, 12, AVIF_PIXEL_FORMAT_YUV444},
      {1, true, 8, AVIF_PIXEL_FORMAT_YUV420},
      {11, true, 10, AVIF_PIXEL_FORMAT_YUV420},
      {16, true, 12, AVIF_PIXEL_FORMAT_YUV420},
  };
  const Picture source = Busy(32, 24, PixelLayout::kRGB);
  for (const Case& c : cases) {
    Tuning tuning;
    tuning.speed = 9;
    tuning.depth = c.depth;
    tuning.subsample_chroma = c.subsample;
    const std::string file = Encode(source, 80, false, tuning);
    const Coded coded = Parse(file);
    EXPECT_EQ(coded.depth, c.coded_depth) << c.depth;
    EXPECT_EQ(coded.format, c.format) << c.depth;
    auto decoded = heif::DecodeHEIF(file);
    ASSERT_TRUE(decoded) << c.depth;
    EXPECT_LT(MeanAbsDiff(*decoded, source), 30.0) << c.depth;  // the picture
  }
  // Lossless stays 8-bit 4:4:4 whatever the tuning asks.
  Tuning deep;
  deep.depth = 12;
  const Coded lossless = Parse(Encode(source, 80, true, deep));
  EXPECT_EQ(lossless.depth, 8u);
  EXPECT_EQ(lossless.format, AVIF_PIXEL_FORMAT_YUV444);
}

TEST(AvifTuningTest, SignalsSrgbOrTheSourcesProfile) {
  struct Case {
    const char* name;
    bool profile, lossless;
    int primaries, transfer, matrix;
  };
  // The numbers are the standard CICP codes: primaries 1 and transfer 13 signal sRGB, and 2 means
  // unspecified, which leaves the colours to the ICC profile. Matrix 0 is the identity, which
  // stores RGB without a conversion to YUV; a lossless file needs that to give back the exact
  // samples.
  const Case cases[] = {
      {"sRGB", false, false, 1, 13, 6},
      {"sRGB lossless", false, true, 1, 13, 0},
      {"profile", true, false, 2, 2, 6},
  };
  for (const Case& c : cases) {
    Picture source = Gradient(16, 16, PixelLayout::kRGB);
    if (c.profile) source.icc_profile = MakeIccProfile("RGB ");
    const Coded coded = Parse(Encode(source, 80, c.lossless));
    EXPECT_EQ(coded.primaries, c.primaries) << c.name;
    EXPECT_EQ(coded.transfer, c.transfer) << c.name;
    EXPECT_EQ(coded.matrix, c.matrix) << c.name;
    EXPECT_EQ(coded.icc, c.profile) << c.name;
  }
}

}  // namespace
}  // namespace brevalo::basic::avif
