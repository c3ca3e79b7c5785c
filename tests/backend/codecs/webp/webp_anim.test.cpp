/*
 * Tests writing and reading animated WebP. Frames builds a short animation with unequal delays,
 * which EncodeWebpAnimation turns into bytes and DecodeWebPAnimation reads back for comparison of
 * pictures, delays and loop count. Other tests read the same kind of file with the still-picture
 * functions, merge repeated frames and try byte limits and unusable input. The lossy frames are
 * measured against a still picture encoded with the same settings.
 */
#include "backend/codecs/webp/webp_anim.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/picture_fixtures.h"

namespace brevalo::basic::webp {
namespace {

using image::Animation;
using image::Picture;
using image::PixelLayout;
using testing::Busy;
using testing::MakeIccProfile;
using testing::MeanAbsDiff;
using testing::Solid;

// Four frames: a busy picture, a square moved over it (back by one step in
// the third), and one with a clear band.
Animation Frames() {
  Animation a;
  a.width = 48;
  a.height = 32;
  a.loop_count = 3;
  const Picture base = Busy(48, 32, PixelLayout::kRGBA);
  const int delays[] = {80, 40, 120, 60};
  for (int i = 0; i < 4; ++i) {
    Picture p = base;
    // The square starts at x = 4, 10, 4 and 22 in turn. Going back in the third frame means that
    // the area it covered in the second has to be restored.
    const int at = i == 2 ? 0 : i;
    for (int y = 4; y < 12; ++y) {
      for (int x = 4 + at * 6; x < 12 + at * 6; ++x) {
        uint8_t* px = &p.pixels[(size_t(y) * 48 + x) * 4];
        px[0] = 255, px[1] = px[2] = 0, px[3] = 255;
      }
    }
    // Clears rows 20 to 23: 48 pixels of 4 bytes, four rows. Colour is zeroed along with alpha, so
    // the band is the same in all channels.
    if (i == 3) std::memset(&p.pixels[size_t(20) * 48 * 4], 0, 48 * 4 * 4);
    a.frames.push_back({std::move(p), delays[i]});
  }
  return a;
}

TEST(WebpAnimationTest, RoundTripsFramesDelaysAndLoops) {
  const Animation source = Frames();
  for (bool lossless : {true, false}) {
    for (int method : {0, 4, 6}) {
      WebpSettings settings;
      settings.method = method;
      // Method is varied because it changes how libwebp codes the frames, while delays, loops and
      // lossless pixels must stay the same.
      auto bytes = EncodeWebpAnimation(source, 90, lossless, settings);
      ASSERT_TRUE(bytes) << bytes.error().text();
      EXPECT_TRUE(IsAnimatedWebP(*bytes));
      auto back = DecodeWebPAnimation(*bytes);
      ASSERT_TRUE(back) << back.error().text();
      EXPECT_EQ(back->width, 48);
      EXPECT_EQ(back->loop_count, 3);
      ASSERT_EQ(back->frames.size(), 4u) << lossless << method;
      for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(back->frames[i].delay_ms, source.frames[i].delay_ms);
        const double diff =
            MeanAbsDiff(back->frames[i].picture, source.frames[i].picture);
        if (lossless) {
          EXPECT_EQ(diff, 0.0) << i;
        } else {
          // As close as a still picture at the same quality comes.
          auto still = DecodeWebP(
              *EncodeWebp(source.frames[i].picture, 90, false, settings));
          ASSERT_TRUE(still);
          // Allows a third more error, roughly, than the still picture of the same frame, so the
          // bound adapts to the method and the content.
          EXPECT_LT(diff, MeanAbsDiff(*still, source.frames[i].picture) * 1.3)
              << i;
        }
      }
    }
  }
}

// libwebp's animation encoder, as gif2webp, stores a frame identical to the
// one before as a longer delay of that one: the playback stays the same.
TEST(WebpAnimationTest, RepeatedFramesBecomeOneLongerFrame) {
  Animation source = Frames();
  // The copy takes the delay too, so two frames of 40 ms follow each other. They merge into one of
  // 40 + 40 = 80 ms, and three of the four frames remain.
  source.frames[2] = source.frames[1];
  auto back = DecodeWebPAnimation(*EncodeWebpAnimation(source, 90, true));
  ASSERT_TRUE(back);
  ASSERT_EQ(back->frames.size(), 3u);
  EXPECT_EQ(back->frames[1].delay_ms, 80);
}

TEST(WebpAnimationTest, StillReadersTakeTheFirstFrame) {
  Animation source = Frames();
  const std::string profile = MakeIccProfile("RGB ");
  // Each frame carries the same profile, so the encoder finds no conflict between them. After
  // decoding, the last frame is checked as well as the first.
  for (auto& frame : source.frames) frame.picture.icc_profile = profile;
  auto bytes = EncodeWebpAnimation(source, 90, true);
  ASSERT_TRUE(bytes) << bytes.error().text();
  EXPECT_TRUE(CheckWebPHeader(*bytes));
  auto first = DecodeWebP(*bytes);
  ASSERT_TRUE(first) << first.error().text();
  EXPECT_EQ(first->pixels, source.frames[0].picture.pixels);
  EXPECT_EQ(first->icc_profile, profile);
  auto all = DecodeWebPAnimation(*bytes);
  ASSERT_TRUE(all);
  EXPECT_EQ(all->frames[3].picture.icc_profile, profile);
  // A still WebP is no animation.
  EXPECT_FALSE(
      IsAnimatedWebP(*EncodeWebp(Busy(8, 8, PixelLayout::kRGB), 80, false)));
}

// The limit applies to all frames together when the animation is decoded: three frames' worth,
// 18432 bytes, is too little, and four is just enough. DecodeWebP needs room only for the one
// frame it returns, 6144 bytes.
TEST(WebpAnimationTest, RefusesBeyondTheLimitAndBadInput) {
  const Animation source = Frames();
  auto bytes = EncodeWebpAnimation(source, 80, false);
  ASSERT_TRUE(bytes);
  // Four frames of 48x32 RGBA are 24,576 bytes.
  auto refused = DecodeWebPAnimation(*bytes, 48 * 32 * 4 * 3);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code(), image::kTooLargeCode);
  EXPECT_TRUE(DecodeWebPAnimation(*bytes, 48 * 32 * 4 * 4));
  EXPECT_TRUE(DecodeWebP(*bytes, 48 * 32 * 4)) << "one frame is within it";
  EXPECT_FALSE(DecodeWebPAnimation(bytes->substr(0, bytes->size() / 2)));
  EXPECT_FALSE(DecodeWebPAnimation("RIFF"));
  EXPECT_FALSE(EncodeWebpAnimation(Animation{}, 80, false));
  Animation wrong = source;
  // An 8x8 frame in a 48x32 animation must be refused, since the encoder expects frames the size
  // of the animation.
  wrong.frames[1].picture = Solid(8, 8, PixelLayout::kRGBA, {1, 2, 3, 4});
  EXPECT_FALSE(EncodeWebpAnimation(wrong, 80, false));
}

}  // namespace
}  // namespace brevalo::basic::webp
