// The outputs of animated sources on the built-in route: every frame in
// WebP, AVIF and GIF outputs and in their resized variants (the smart crop
// the same for every frame), the first frame elsewhere, said by
// FirstFrameOnly.

#include <gtest/gtest.h>

#include <filesystem>

#include "backend/codecs/avif/avif.h"
#include "backend/codecs/gif/gif.h"
#include "backend/codecs/webp/webp_anim.h"
#include "backend/image/file.h"
#include "image_test_util.h"
#include "support/picture_fixtures.h"

namespace brevalo::image {
namespace {

using testutil::Services;
using testutil::SizeEntry;

// Three frames of 60x40: a bright square moving right over a gradient.
Animation Moving() {
  // The square is 20 pixels wide and starts 15 further right in each frame: columns 5 to 24, 20 to
  // 39 and 35 to 54, all inside the width of 60. Its rows are 10 to 29 throughout, which
  // OneCropForTheWholeAnimation relies on.
  Animation a;
  a.width = 60;
  a.height = 40;
  a.loop_count = 0;
  for (int i = 0; i < 3; ++i) {
    Picture p = testing::Gradient(60, 40, PixelLayout::kRGBA);
    for (int y = 10; y < 30; ++y) {
      for (int x = 5 + i * 15; x < 25 + i * 15; ++x) {
        uint8_t* px = &p.pixels[(size_t(y) * 60 + x) * 4];
        px[0] = 255, px[1] = 255, px[2] = 255, px[3] = 255;
      }
    }
    // The delays are 60, 100 and 140 ms. They differ so that a swapped or repeated delay shows,
    // and they are multiples of 10 because GIF stores hundredths of a second.
    a.frames.push_back({std::move(p), 60 + i * 40});
  }
  return a;
}

// Goes by the content, not the file's extension. Whatever is neither a GIF nor an animated WebP is
// given to the AVIF decoder, so a WebP written with one frame by mistake ends as an error here.
Result<Animation> Read(const std::string& path) {
  const std::string bytes = testing::TempDir::Read(path);
  if (basic::gif::LooksLikeGIF(bytes))
    return basic::gif::DecodeGIFAnimation(bytes);
  if (basic::webp::IsAnimatedWebP(bytes)) {
    return basic::webp::DecodeWebPAnimation(bytes);
  }
  return basic::avif::DecodeAVIFAnimation(bytes);
}

TEST(AnimatedWrite, EveryFrameInEveryOutput) {
  const std::string gif = *basic::gif::EncodeGIFAnimation(Moving(), 100);
  for (const std::string target : {"webp", "avif", "gif"}) {
    SCOPED_TRACE(target);
    Services s;
    s.Change([&](config::App& app) {
      app.Target = target;
      app.AvifOption.Effort = 0;  // the fastest
      app.Sizes = {SizeEntry(30, 0, config::kFit),
                   SizeEntry(20, 20, config::kFill),
                   SizeEntry(16, 16, config::kSmartCrop)};
    });
    File f = s.MakeFile(s.src_dir + "/a.gif", "a", "gif", gif);
    // With the bytes gone, Write has to read the source from its path again, and must leave Data
    // empty afterwards.
    f.Data.clear();
    ASSERT_TRUE(f.Write(*s.config->Settings()));
    EXPECT_FALSE(f.FirstFrameOnly);
    EXPECT_TRUE(f.Data.empty()) << "the bytes read are given back";
    ASSERT_EQ(f.Outputs.size(), 4u);
    // The resized variants come first, in the order of Sizes, and the full-size output last. For
    // the first, the height of 0 follows from the proportions: 40 * 30 / 60 = 20.
    const std::pair<int, int> sizes[] = {
        {30, 20}, {20, 20}, {16, 16}, {60, 40}};
    for (size_t i = 0; i < 4; ++i) {
      auto a = Read(f.Outputs[i]);
      ASSERT_TRUE(a) << f.Outputs[i] << ": " << a.error().text();
      EXPECT_EQ(a->width, sizes[i].first) << f.Outputs[i];
      EXPECT_EQ(a->height, sizes[i].second) << f.Outputs[i];
      ASSERT_EQ(a->frames.size(), 3u) << f.Outputs[i];
      EXPECT_EQ(a->frames[2].delay_ms, 140) << f.Outputs[i];
    }
  }
}

// The smart crop is chosen on the first frame: the unchanged corner of the
// gradient stays where it is in every frame of the variant.
TEST(AnimatedWrite, OneCropForTheWholeAnimation) {
  Services s;
  s.Change([&](config::App& app) {
    app.Target = "webp";
    // Lossless keeps equal pixels equal; lossy coding could change the corner slightly from frame
    // to frame and hide what is tested.
    app.Lossless = true;
    // The variant has the source's full height and half its width, so the crop can only move
    // sideways.
    app.Sizes = {SizeEntry(30, 40, config::kSmartCrop)};
  });
  File f = s.MakeFile(s.src_dir + "/a.gif", "a", "gif",
                      *basic::gif::EncodeGIFAnimation(Moving(), 100));
  ASSERT_TRUE(f.Write(*s.config->Settings()));
  auto a = Read(f.Outputs.front());
  ASSERT_TRUE(a);
  ASSERT_EQ(a->frames.size(), 3u);
  // Copies the four bytes of the last pixel, column 29 of row 39, at index 39 * 30 + 29 = 1199.
  // The square never reaches row 39, so a different value means that the crop window moved.
  const auto corner = [](const Picture& p) {
    return std::vector<uint8_t>(p.pixels.begin() + (39 * 30 + 29) * 4,
                                p.pixels.begin() + (39 * 30 + 30) * 4);
  };
  EXPECT_EQ(corner(a->frames[0].picture), corner(a->frames[1].picture));
  EXPECT_EQ(corner(a->frames[0].picture), corner(a->frames[2].picture));
}

TEST(AnimatedWrite, FirstFrameOnlyWhereNoAnimationIsWritten) {
  const std::string gif = *basic::gif::EncodeGIFAnimation(Moving(), 100);
  struct Case {
    std::string target;
    bool keep;
    bool first_only;
  } cases[] = {{"jpg", true, true},
               {"png", true, true},
               {"webp", false, true},
               {"webp", true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target + (c.keep ? " kept" : " not kept"));
    // Each case has its own Services, so a log line from an earlier case cannot satisfy the check
    // below.
    Services s;
    s.Change([&](config::App& app) {
      app.Target = c.target;
      app.KeepAnimations = c.keep;
    });
    File f = s.MakeFile(s.src_dir + "/a.gif", "a", "gif", gif);
    ASSERT_TRUE(f.Write(*s.config->Settings()));
    EXPECT_EQ(f.FirstFrameOnly, c.first_only);
    EXPECT_EQ(
        s.ctx.HasLog(shell::LogLevel::kInfo, "animation: first frame only: a"),
        c.first_only);
  }
  // A still GIF is no animation.
  Services s;
  s.Change([&](config::App& app) { app.Target = "jpg"; });
  File still =
      s.MakeFile(s.src_dir + "/b.gif", "b", "gif", testutil::Gif(10, 10));
  ASSERT_TRUE(still.Write(*s.config->Settings()));
  EXPECT_FALSE(still.FirstFrameOnly);
}

TEST(AnimatedWrite, ABombFailsWithItsReason) {
  // Frames x canvas beyond the decoded-bytes limit: 300 frames of 1000x1000.
  std::string gif = "GIF89a";
  // GIF stores numbers with the low byte first: 1000 is 0x03E8 and is written as E8 03.
  auto le16 = [&](int v) {
    gif += char(v & 0xff);
    gif += char(v >> 8);
  };
  le16(1000);
  le16(1000);
  // The length is given because the text consists of zero bytes, which would otherwise end it at
  // once.
  gif += std::string("\0\0\0", 3);
  for (int i = 0; i < 300; ++i) {
    gif += '\x2c';
    // Each frame covers one pixel, so the file stays near 4 KB, while 300 full canvases at four
    // bytes a pixel would take 1.2 GB.
    le16(0), le16(0), le16(1), le16(1);
    gif += std::string("\0\x02\x01\x44\0", 5);
  }
  gif += '\x3b';
  Services s;
  s.Change([&](config::App& app) { app.Target = "webp"; });
  File f = s.MakeFile(s.src_dir + "/a.gif", "a", "gif", gif);
  auto written = f.Write(*s.config->Settings());
  // Stops the test if the write succeeded, because error() may be read only from a failed result.
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().code(), kTooLargeCode);
  EXPECT_FALSE(std::filesystem::exists(s.out_dir + "/a.webp"));
}

}  // namespace
}  // namespace brevalo::image
