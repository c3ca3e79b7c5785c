// brevalo-cli with animated sources: an animated GIF (made by ImageMagick)
// to animated WebP, AVIF and GIF, its frames, delays and loop read back by
// the formats' own tools (webpmux, avifdec, ImageMagick's identify); a
// target without animations and an APNG say "first frame only"; a GIF bomb
// is refused.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "backend/codecs/png/png.h"
#include "cli/cli_process.h"
#include "support/picture_fixtures.h"

namespace brevalo {
namespace {

using cli_test::Outcome;
using cli_test::Spawn;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Runs a tool to its end (its output and errors together).
Outcome Tool(const testing::TempDir& home, std::vector<std::string> args) {
  const std::string program = args.front();
  args.erase(args.begin());
  return Spawn(home.path().string(), args, home.path().string(), program);
}

// The numbers of `text` that follow `pattern`'s single group, in order.
std::vector<std::string> All(const std::string& text,
                             const std::string& pattern) {
  std::vector<std::string> found;
  const std::regex re(pattern);
  for (auto it = std::sregex_iterator(text.begin(), text.end(), re);
       it != std::sregex_iterator(); ++it) {
    found.push_back((*it)[1]);
  }
  return found;
}

class Animations : public ::testing::Test {
 protected:
  void SetUp() override {
    // Four frames of different content and delays (in hundredths), the
    // last one partly clear, played twice.
    Outcome made = Tool(home_, {"/usr/bin/convert",
                                "-size",
                                "96x64",
                                "-delay",
                                "10",
                                "xc:red",
                                "-delay",
                                "20",
                                "gradient:blue-yellow",
                                "-delay",
                                "35",
                                "plasma:fractal",
                                "-delay",
                                "50",
                                "(",
                                "xc:none",
                                "-fill",
                                "black",
                                "-draw",
                                "circle 48,32 48,8",
                                ")",
                                "-loop",
                                "2",
                                Source()});
    ASSERT_EQ(made.status, 0) << made.err;
  }
  std::string Source() const { return home_.path().string() + "/moving.gif"; }
  std::string Out() const { return home_.path().string() + "/out"; }
  Outcome Cli(std::vector<std::string> args) {
    args.insert(args.end(), {"--no-stats", "-o", Out()});
    return Spawn(home_.path().string(), args);
  }
  testing::TempDir home_;
};

TEST_F(Animations, KeptInWebpAvifAndGifAsTheirToolsReadThem) {
  for (const std::string format : {"webp", "avif", "gif"}) {
    Outcome run = Cli({"-f", format, Source(), "-s", "48x0:fit"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_THAT(run.err, Not(HasSubstr("first frame only"))) << format;
  }
  const std::string webp = Out() + "/moving.webp";
  Outcome info = Tool(home_, {"/usr/bin/webpmux", "-info", webp});
  ASSERT_EQ(info.status, 0) << info.err;
  EXPECT_THAT(info.out, HasSubstr("Canvas size: 96 x 64"));
  EXPECT_THAT(info.out, HasSubstr("Number of frames: 4"));
  EXPECT_THAT(info.out, HasSubstr("Loop Count : 2"));
  // The frame rows: "  1:  96  64  no  0  0  100  none ..." (duration
  // seventh).
  EXPECT_THAT(All(info.out, R"(\n +\d+: +\d+ +\d+ +\w+ +\d+ +\d+ +(\d+))"),
              ElementsAre("100", "200", "350", "500"));
  Outcome variant =
      Tool(home_, {"/usr/bin/webpmux", "-info", Out() + "/moving-48x32.webp"});
  EXPECT_THAT(variant.out, HasSubstr("Canvas size: 48 x 32"));
  EXPECT_THAT(variant.out, HasSubstr("Number of frames: 4"));

  Outcome avif =
      Tool(home_, {"/usr/bin/avifdec", "--info", Out() + "/moving.avif"});
  ASSERT_EQ(avif.status, 0) << avif.err;
  EXPECT_THAT(avif.out, HasSubstr("Resolution     : 96x64"));
  EXPECT_THAT(All(avif.out, R"(\[duration ([\d.]+) )"),
              ElementsAre("0.10", "0.20", "0.35", "0.50"));

  Outcome gif = Tool(home_, {"/usr/bin/identify", "-format", "%T %W %H\n",
                             Out() + "/moving.gif"});
  ASSERT_EQ(gif.status, 0) << gif.err;
  EXPECT_EQ(gif.out, "10 96 64\n20 96 64\n35 96 64\n50 96 64\n");
  Outcome loops =
      Tool(home_, {"/usr/bin/identify", "-verbose", Out() + "/moving.gif"});
  EXPECT_EQ(All(loops.out, R"(Iterations: (\d+))").front(), "2");
}

TEST_F(Animations, FirstFrameOnlyIsSaid) {
  // A target without animations, and the switch that writes the first frame
  // where the target has them.
  Outcome jpeg = Cli({"-f", "jpg", Source()});
  ASSERT_EQ(jpeg.status, 0) << jpeg.err;
  EXPECT_THAT(jpeg.err, HasSubstr("animation: first frame only"));
  Outcome json = Cli({"-f", "jpg", "--json", Source()});
  EXPECT_THAT(json.out, HasSubstr(R"("firstFrameOnly":true)"));
  Outcome first = Cli({"-f", "webp", "--first-frame", Source()});
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_THAT(first.err, HasSubstr("animation: first frame only"));
  Outcome info =
      Tool(home_, {"/usr/bin/webpmux", "-info", Out() + "/moving.webp"});
  EXPECT_THAT(info.out, Not(HasSubstr("animation")));

  // An APNG (an acTL chunk after IHDR) is read as its first frame, and said.
  std::string png = *basic::png::EncodePNG(
      testing::Gradient(16, 16, image::PixelLayout::kRGB), 100);
  std::string actl(
      "\0\0\0\x08"
      "acTL\0\0\0\x02\0\0\0\0",
      16);
  const uLong crc =
      crc32(0, reinterpret_cast<const Bytef*>(actl.data() + 4), 12);
  for (int shift : {24, 16, 8, 0}) actl += char((crc >> shift) & 0xff);
  png.insert(33, actl);  // signature 8, IHDR 25
  const std::string apng = home_.path().string() + "/moving.png";
  WriteAll(apng, png);
  Outcome from_apng = Cli({"-f", "webp", apng});
  ASSERT_EQ(from_apng.status, 0) << from_apng.err;
  EXPECT_THAT(from_apng.err, HasSubstr("animation: first frame only"));

  // A still GIF is no animation.
  const std::string still = home_.path().string() + "/still.gif";
  ASSERT_EQ(Tool(home_, {"/usr/bin/convert", "-size", "8x8", "xc:blue", still})
                .status,
            0);
  Outcome from_still = Cli({"-f", "jpg", still});
  ASSERT_EQ(from_still.status, 0) << from_still.err;
  EXPECT_THAT(from_still.err, Not(HasSubstr("first frame")));
}

// 10,000 frames of 4,000 x 4,000 pixels claimed in about 140 kB.
TEST_F(Animations, ABombIsRefusedWithItsReason) {
  std::string gif = "GIF89a";
  auto le16 = [&](int v) {
    gif += char(v & 0xff);
    gif += char(v >> 8);
  };
  le16(4000);
  le16(4000);
  gif += std::string("\0\0\0", 3);
  for (int i = 0; i < 10000; ++i) {
    gif += '\x2c';
    le16(0), le16(0), le16(4000), le16(4000);
    gif += std::string("\0\x02\x01\x44\0", 5);
  }
  gif += '\x3b';
  const std::string bomb = home_.path().string() + "/bomb.gif";
  WriteAll(bomb, gif);
  Outcome run = Cli({"-f", "webp", bomb});
  EXPECT_NE(run.status, 0);
  EXPECT_THAT(run.err, HasSubstr("animation too large: 10000 frames of "
                                 "4000x4000"));
  EXPECT_FALSE(std::filesystem::exists(Out() + "/bomb.webp"));
}

}  // namespace
}  // namespace brevalo
