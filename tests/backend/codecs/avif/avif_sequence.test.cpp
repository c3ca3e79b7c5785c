/*
 * Writes animations with EncodeAVIFSequence and reads them back with DecodeAVIFAnimation,
 * comparing frame count, delays and pixels. The frames come either from Frames, which builds three
 * distinguishable pictures, or from a GIF decoded from the fuzz corpus. The refusals are covered
 * too: a byte limit on the decoded frames, and an animation without frames.
 */
#include <gtest/gtest.h>

#include <string>

#include "backend/codecs/avif/avif.h"
#include "backend/codecs/gif/gif.h"
#include "backend/codecs/heif/heif.h"
#include "support/picture_fixtures.h"
#include "support/temp_dir.h"

namespace brevalo::basic::avif {
namespace {

using image::Animation;
using image::PixelLayout;
using testing::Gradient;
using testing::MeanAbsDiff;
using testing::Solid;

Animation Frames() {
  Animation a;
  a.width = 64;
  a.height = 48;
  const int delays[] = {100, 40, 250};
  for (int i = 0; i < 3; ++i) {
    auto p = Gradient(64, 48, PixelLayout::kRGBA);
    // Frame i gets channel i set to 200 in each pixel: red, then green, then blue. Frames in the
    // wrong order would therefore exceed the allowed difference. Alpha, channel 3, is left as the
    // gradient made it.
    for (int k = 0; k < 64 * 48; ++k) p.pixels[k * 4 + i] = uint8_t(200);
    a.frames.push_back({std::move(p), delays[i]});
  }
  return a;
}

TEST(AvifSequenceTest, RoundTripsFramesAndDurations) {
  const Animation source = Frames();
  auto bytes = EncodeAVIFSequence(source, 80, false, {.speed = 10});
  ASSERT_TRUE(bytes) << bytes.error().text();
  EXPECT_TRUE(heif::LooksLikeHEIF(*bytes));
  EXPECT_TRUE(IsAnimatedAVIF(*bytes));
  auto back = DecodeAVIFAnimation(*bytes);
  ASSERT_TRUE(back) << back.error().text();
  EXPECT_EQ(back->width, 64);
  ASSERT_EQ(back->frames.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(back->frames[i].delay_ms, source.frames[i].delay_ms) << i;
    EXPECT_LT(MeanAbsDiff(back->frames[i].picture, source.frames[i].picture),
              6.0)
        << i;
  }
  // Frames x canvas beyond the limit, before decoding.
  auto refused = DecodeAVIFAnimation(*bytes, 64 * 48 * 4 * 2);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code(), image::kTooLargeCode);

  auto still = EncodeAVIF(source.frames[0].picture, 80, false, {.speed = 10});
  ASSERT_TRUE(still);
  EXPECT_FALSE(IsAnimatedAVIF(*still));
  EXPECT_FALSE(IsAnimatedAVIF("not an avif"));
  EXPECT_FALSE(EncodeAVIFSequence(Animation{}, 80, false));
}

// Twelve frames of 5x7 that libaom's real-time mode (libavif's choice for a
// sequence from speed 7) aborts the process on: written at a slower speed.
TEST(AvifSequenceTest, TheFastestEffortDoesNotAbort) {
  const std::string gif = testing::TempDir::Read(
      BREVALO_SOURCE_DIR "/fuzz/corpus/animation/crash-aom-realtime.gif");
  auto frames = gif::DecodeGIFAnimation(gif);
  ASSERT_TRUE(frames) << frames.error().text();
  auto bytes = EncodeAVIFSequence(*frames, 53, false, {.speed = 10});
  ASSERT_TRUE(bytes) << bytes.error().text();
  auto back = DecodeAVIFAnimation(*bytes);
  ASSERT_TRUE(back);
  // Just the frame count is compared: what matters here is that the encoder returns and its file
  // can be read.
  EXPECT_EQ(back->frames.size(), frames->frames.size());
}

}  // namespace
}  // namespace brevalo::basic::avif
