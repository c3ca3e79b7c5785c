/*
 * Checks the JPEG XL encoder by decoding its output with DecodeJXL and comparing it with the
 * source: exactly when lossless, by mean difference when lossy. Other tests compare file sizes and
 * bytes across quality and effort, pin points of the quality scale, and turn a finished JPEG into
 * a JPEG XL without going through pixels.
 */
#include "backend/codecs/jxl/jxl_write.h"

#include <gtest/gtest.h>

#include <string>

#include "backend/codecs/jpeg/jpeg.h"
#include "backend/codecs/jpeg/lossless.h"
#include "backend/codecs/jxl/jxl.h"
#include "support/modern_fixtures.h"
#include "support/picture_fixtures.h"

namespace brevalo::basic::jxl {
namespace {

using image::Picture;
using image::PixelLayout;
using testing::Busy;
using testing::Gradient;
using testing::MeanAbsDiff;

// Both modes must give back the source's own layout. The odd sides, 45x33, also keep the picture
// from dividing evenly into blocks of eight.
TEST(JxlWrite, RoundTripsEveryLayout) {
  for (PixelLayout layout :
       {PixelLayout::kGray, PixelLayout::kRGB, PixelLayout::kRGBA}) {
    for (bool lossless : {false, true}) {
      SCOPED_TRACE(::testing::Message() << int(layout) << "/" << lossless);
      const Picture source = Gradient(45, 33, layout);
      auto file = EncodeJXL(source, 90, {.effort = 3, .lossless = lossless});
      ASSERT_TRUE(file) << file.error().text();
      EXPECT_TRUE(LooksLikeJXL(*file));
      auto back = DecodeJXL(*file);
      ASSERT_TRUE(back) << back.error().text();
      ASSERT_EQ(back->layout, layout);
      ASSERT_EQ(back->width, 45);
      ASSERT_EQ(back->height, 33);
      if (lossless) {
        EXPECT_EQ(back->pixels, source.pixels);
      } else {
        EXPECT_LT(MeanAbsDiff(*back, source), 3.0);
      }
      // sRGB needs no profile.
      EXPECT_EQ(back->icc_profile, "");
    }
  }
}

TEST(JxlWrite, KeepsAProfileAndFollowsQualityAndEffort) {
  // A real profile (Display P3, as libjxl writes it).
  auto p3 = DecodeJXL(testing::MakeJxl(Gradient(8, 8, PixelLayout::kRGB), 1,
                                       /*p3=*/true));
  // The borrowed profile has to be non-empty here, or the check on the encoded file below would
  // say nothing about the encoder.
  ASSERT_TRUE(p3 && !p3->icc_profile.empty());
  Picture p = Busy(64, 64, PixelLayout::kRGB);
  p.icc_profile = p3->icc_profile;
  auto fine = EncodeJXL(p, 95, {.effort = 3, .lossless = true});
  ASSERT_TRUE(fine) << fine.error().text();
  // Tests that a profile is present, not that its bytes are the same as those put in.
  EXPECT_FALSE(DecodeJXL(*fine)->icc_profile.empty());

  const Picture busy = Busy(64, 64, PixelLayout::kRGB);
  auto q90 = EncodeJXL(busy, 90, {.effort = 3});
  auto q30 = EncodeJXL(busy, 30, {.effort = 3});
  auto q30_slow = EncodeJXL(busy, 30, {.effort = 7});
  ASSERT_TRUE(q90 && q30 && q30_slow);
  EXPECT_LT(q30->size(), q90->size());
  // Effort must change the output at equal quality, but neither file is required to be the smaller
  // one.
  EXPECT_NE(*q30, *q30_slow);
  EXPECT_FALSE(EncodeJXL(Picture{}, 80, {}));
}

TEST(JxlWrite, DistanceOfQualityAsCjxlMapsIt) {
  struct Case {
    int64_t quality;
    float distance;
  };
  for (Case c : {Case{100, 0.1f}, Case{90, 1.0f}, Case{30, 6.4f},
                 Case{130, 0.1f}, Case{0, 45.4625f}}) {
    EXPECT_NEAR(DistanceOfQuality(c.quality), c.distance, 0.05) << c.quality;
  }
}

TEST(JxlWrite, RecompressesAJpegWithoutLoss) {
  const Picture photo = Busy(64, 48, PixelLayout::kRGB);
  auto jpeg = jpeg::EncodeJPEG(photo, 85);
  ASSERT_TRUE(jpeg);
  // The reference is the decoded JPEG, not the photo, so the loss of the JPEG step itself does not
  // count. The local variable jpeg does not get in the way of the namespace, because a name before
  // :: is never looked up as a variable.
  auto pixels = jpeg::DecodeJPEG(*jpeg);
  ASSERT_TRUE(pixels);
  auto file = RecompressJPEG(*jpeg, 1, {.effort = 3});
  ASSERT_TRUE(file) << file.error().text();
  EXPECT_LT(file->size(), jpeg->size());
  auto back = DecodeJXL(*file);
  ASSERT_TRUE(back) << back.error().text();
  ASSERT_EQ(back->width, 64);
  ASSERT_EQ(back->height, 48);
  // The same coefficients; only the inverse transform's and the chroma
  // upsampling's rounding differ from libjpeg's.
  EXPECT_LT(MeanAbsDiff(*back, *pixels), 1.5);

  // A picture left as stored stands upright by the codestream's orientation.
  auto turned = RecompressJPEG(*jpeg, 6, {.effort = 3});
  ASSERT_TRUE(turned);
  auto upright = DecodeJXL(*turned);
  ASSERT_TRUE(upright);
  // Orientation 6 is a quarter turn, so the 64x48 JPEG decodes as 48x64.
  EXPECT_EQ(upright->width, 48);
  EXPECT_EQ(upright->height, 64);

  EXPECT_FALSE(RecompressJPEG("not a jpeg", 1, {}));
  EXPECT_FALSE(RecompressJPEG(jpeg->substr(0, 200), 1, {}));
}

}  // namespace
}  // namespace brevalo::basic::jxl
