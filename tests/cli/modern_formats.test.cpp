// Phone photos and the newer formats through brevalo-cli without the vips
// tool: HEIC, AVIF and JPEG XL made by the system's encoders (and by the vips
// tool, as other programs write them) are read by the built-in route, and
// every target it writes is written with no tool on the machine.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "backend/codecs/heif/heif.h"
#include "backend/codecs/jpeg/jpeg.h"
#include "backend/codecs/png/png.h"
#include "backend/codecs/webp/webp.h"
#include "backend/formats/registry.h"
#include "cli/cli_process.h"
#include "support/env.h"
#include "support/modern_fixtures.h"
#include "support/picture_fixtures.h"
#include "support/temp_dir.h"

namespace brevalo::cli_test {
namespace {

namespace fs = std::filesystem;
using image::Picture;
using image::PixelLayout;
using testing::Gradient;
using ::testing::HasSubstr;
using testing::HeifCodec;
using testing::TempDir;

// Runs vipsheader once for each side and joins the first lines of the two answers, so a 64 by 48
// file gives "64x48". If either run fails the result is empty, which no expected size equals, so
// the caller's comparison fails.
std::string Dimensions(const std::string& path) {
  Outcome w = Spawn("/", {"-f", "width", path}, "/", "/usr/bin/vipsheader");
  Outcome h = Spawn("/", {"-f", "height", path}, "/", "/usr/bin/vipsheader");
  if (w.status != 0 || h.status != 0) return "";
  return w.out.substr(0, w.out.find('\n')) + "x" +
         h.out.substr(0, h.out.find('\n'));
}

// Left is darker red than right, top less green than bottom: the picture
// is upright and not mirrored.
void ExpectUpright(const Picture& p) {
  // The samples below sit one pixel in from the edges. With more than 4 pixels a side, positions 1
  // and size - 2 are different and inside the picture.
  ASSERT_GT(p.width, 4);
  ASSERT_GT(p.height, 4);
  const int bpp = image::BytesPerPixel(p.layout);
  // Channel 0 is red and channel 1 green in both RGB and RGBA, so only the step between pixels
  // depends on the layout. At 64x48 the samples are columns 1 and 62 of row 1, and column 1 of row
  // 46.
  const uint8_t* top_left = p.row(1) + bpp;
  const uint8_t* top_right = p.row(1) + size_t(p.width - 2) * bpp;
  const uint8_t* bottom_left = p.row(p.height - 2) + bpp;
  // The margin of 60 leaves room for lossy coding while still catching a turn or a mirroring. The
  // sum is an int, so a bright value such as 200 + 60 does not wrap at 255.
  EXPECT_LT(top_left[0] + 60, top_right[0]);
  EXPECT_LT(top_left[1] + 60, bottom_left[1]);
}

// Each test gets a fresh folder "in" with nine sources: three sound ones from the system encoders,
// two damaged ones and four made by the vips tool. Tests may therefore delete sources without
// touching each other.
class ModernFormats : public ::testing::Test {
 protected:
  void SetUp() override {
    const Picture upright = Gradient(64, 48, PixelLayout::kRGB);
    Picture with_profile = upright;
    // Only phone.heic carries this profile. The folder test builds it again with the same
    // arguments and compares the bytes, so the two calls must stay alike.
    with_profile.icc_profile = testing::MakeIccProfile("RGB ", 9, 700);
    dir_.Write("in/phone.heic",
               testing::MakeHeif(with_profile, HeifCodec::kHevc));
    // The pixels are stored for orientation 6 and the file is marked with the same 6, so a reader
    // that ignores the mark returns a picture that is not upright. mirrored.jxl does the same with
    // 2.
    dir_.Write(
        "in/turned.heic",
        testing::MakeHeif(testing::StoredFor(upright, 6), HeifCodec::kHevc, 6));
    dir_.Write("in/mirrored.jxl",
               testing::MakeJxl(testing::StoredFor(upright, 2), 2));
    std::string cut = testing::MakeHeif(upright, HeifCodec::kHevc);
    dir_.Write("in/cut.heic", cut.substr(0, cut.size() / 2));
    std::string huge = testing::MakeHeif(upright, HeifCodec::kHevc);
    // In the HEIF "ispe" box the name is followed by 4 bytes of version and flags, then width and
    // height, hence offsets 8 and 12 from the name. The patch leaves the name in place, so the
    // search must go on from at + 1 or it would find the same box for ever.
    for (size_t at = huge.find("ispe"); at != std::string::npos;
         at = huge.find("ispe", at + 1)) {
      testing::PutBigEndian32(&huge, at + 8, 30000);
      testing::PutBigEndian32(&huge, at + 12, 30000);
    }
    dir_.Write("in/huge.heif", huge);

    // As other programs write them: the vips tool from a JPEG.
    const std::string jpeg =
        dir_.Write("src/photo.jpg", *basic::jpeg::EncodeJPEG(upright, 90));
    // Each entry is operation|output|option. The second bar is needed even with no option: without
    // it the substr that takes the option would start past the end and throw.
    for (const char* made :
         {"heifsave|in/vips.heic|", "heifsave|in/vips.avif|--compression=av1",
          "jxlsave|in/vips.jxl|", "tiffsave|in/vips.tif|"}) {
      std::string spec = made;
      const std::string op = spec.substr(0, spec.find('|'));
      spec = spec.substr(op.size() + 1);
      const std::string name = spec.substr(0, spec.find('|'));
      const std::string option = spec.substr(name.size() + 1);
      std::vector<std::string> args = {op, jpeg, dir_.file(name)};
      if (!option.empty()) args.push_back(option);
      fs::create_directories(dir_.file("in"));
      Outcome made_it = Spawn("/", args, "/", "/usr/bin/vips");
      // A fatal failure in SetUp keeps the test body from running, so no test works on an
      // incomplete set of sources.
      ASSERT_EQ(made_it.status, 0) << made_it.err;
    }
  }
  std::string out() const { return dir_.file("out"); }

  TempDir dir_;
};

TEST_F(ModernFormats,
       AFolderConvertsToWebpUprightWithProfilesAndClearFailures) {
  Outcome o = Spawn(dir_.path(), {"-f", "webp", "-o", out(), dir_.file("in")});
  // Status 1 comes from the two damaged files. The checks below show that the run still converted
  // the others.
  EXPECT_EQ(o.status, 1) << o.err;
  for (const char* name : {"phone", "turned", "mirrored", "vips"}) {
    SCOPED_TRACE(name);
    const std::string path = out() + "/in/" + name + ".webp";
    ASSERT_TRUE(fs::exists(path)) << o.err;
    auto decoded = basic::webp::DecodeWebP(TempDir::Read(path));
    ASSERT_TRUE(decoded) << decoded.error().text();
    EXPECT_EQ(decoded->width, 64);
    EXPECT_EQ(decoded->height, 48);
    ExpectUpright(*decoded);
  }
  // The four "vips" sources (HEIC, AVIF, JPEG XL, TIFF) share one output
  // name.
  EXPECT_TRUE(fs::exists(out() + "/in/vips (2).webp")) << o.err;
  EXPECT_TRUE(fs::exists(out() + "/in/vips (3).webp")) << o.err;
  EXPECT_TRUE(fs::exists(out() + "/in/vips (4).webp")) << o.err;
  auto phone = basic::webp::DecodeWebP(TempDir::Read(out() + "/in/phone.webp"));
  ASSERT_TRUE(phone);
  // The colour profile has to come through the conversion byte for byte, not merely be present.
  EXPECT_EQ(phone->icc_profile, testing::MakeIccProfile("RGB ", 9, 700));

  EXPECT_THAT(o.err,
              HasSubstr("failed: " + dir_.file("in/cut.heic") + ": HEIF: "));
  EXPECT_THAT(o.err, HasSubstr("failed: " + dir_.file("in/huge.heif")));
  EXPECT_THAT(o.err, HasSubstr("too large (30000x30000"));
  // Two newlines in a row would mean a blank line in the report, for example from an error text
  // that brings its own line end.
  EXPECT_THAT(o.err, ::testing::Not(HasSubstr("\n\n")));
  // Nine sources less cut.heic and huge.heif leaves seven.
  EXPECT_THAT(o.err, HasSubstr("7 of 9 files converted"));
}

TEST_F(ModernFormats, AvifNeedsNoTool) {
  // With the damaged files left in, the run would end with status 1 and the status check below
  // would fail.
  for (const char* name : {"cut.heic", "huge.heif", "vips.tif"}) {
    fs::remove(dir_.file(std::string("in/") + name));
  }
  struct Case {
    std::string format;
    std::map<std::string, std::string> outputs;  // name -> magic at 0 or 4
  };
  const Case cases[] = {
      {"avif",
       {{"phone.avif", "ftypavif"},
        {"turned.avif", "ftypavif"},
        {"mirrored.avif", "ftypavif"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    // The folder is named after the format, "out-avif" here, and the decode after the loop reads
    // from that same name.
    const std::string folder = out() + "-" + c.format;
    Outcome o =
        Spawn(dir_.path(), {"-f", c.format, "-o", folder, dir_.file("in")});
    ASSERT_EQ(o.status, 0) << o.err;
    for (const auto& [name, magic] : c.outputs) {
      SCOPED_TRACE(name);
      const std::string path = folder + "/in/" + name;
      const std::string bytes = TempDir::Read(path);
      ASSERT_GT(bytes.size(), 12u);
      // An AVIF file opens with a 4-byte box size, so "ftypavif" is the 8 bytes from offset 4. The
      // size check before this keeps substr within the data.
      EXPECT_TRUE(bytes.starts_with(magic) || bytes.substr(4, 8) == magic);
      EXPECT_EQ(Dimensions(path), "64x48");
    }
  }
  // The header check proves only the size, and a mirrored picture is 64x48 too, so the pixels are
  // decoded as well.
  auto turned =
      basic::heif::DecodeHEIF(TempDir::Read(out() + "-avif/in/turned.avif"));
  ASSERT_TRUE(turned);
  ExpectUpright(*turned);
}

// Every target the built-in route writes, from a JPEG, a PNG with alpha
// and a HEIC, with no vips tool to be found: each output is read by
// vipsheader (one call for all) at the source's size and decodes with the
// alpha it was given where the format holds one.
TEST(EveryTarget, NeedsNoTool) {
  TempDir dir;
  const Picture photo = Gradient(64, 48, PixelLayout::kRGB);
  const Picture clear = Gradient(64, 48, PixelLayout::kRGBA);
  dir.Write("in/photo.jpg", *basic::jpeg::EncodeJPEG(photo, 90));
  dir.Write("in/clear.png", *basic::png::EncodePNG(clear, 100));
  dir.Write("in/phone.heic", testing::MakeHeif(photo, HeifCodec::kHevc));
  const std::map<std::string, bool> kSources = {
      {"photo", false}, {"clear", true}, {"phone", false}};

  // Targets come from the registry, so a new built-in one is tested without a change here. The
  // superset check keeps the loops below from passing on a list that has become too short.
  std::vector<std::string> targets;
  for (const formats::Format& f : formats::All()) {
    if (f.target && f.encode == formats::Route::kBuiltIn) {
      targets.emplace_back(f.name);
    }
  }
  EXPECT_THAT(targets,
              ::testing::IsSupersetOf({"webp", "jpg", "png", "gif", "tiff",
                                       "heif", "avif", "jp2", "jxl"}));
  std::vector<std::string> outputs;
  {
    testing::ScopedEnv env;
    // PATH names a folder this test never creates, so a tool looked up by name cannot be found.
    // vipsheader is run later by its full path.
    env.Set("PATH", dir.file("no-tools"));
    for (const std::string& target : targets) {
      Outcome o =
          Spawn(dir.path(),
                {"-f", target, "-o", dir.file("out"), dir.file("in/photo.jpg"),
                 dir.file("in/clear.png"), dir.file("in/phone.heic")});
      ASSERT_EQ(o.status, 0) << target << ": " << o.err;
      for (const auto& [name, alpha] : kSources) {
        // The registry name doubles as the file extension, as in "out/photo.jpg"; the check by
        // content below relies on it.
        outputs.push_back(dir.file("out/" + name + "." + target));
      }
    }
  }
  std::vector<std::string> args = outputs;
  Outcome header = Spawn("/", args, "/", "/usr/bin/vipsheader");
  ASSERT_EQ(header.status, 0) << header.err;
  for (const std::string& path : outputs) {
    SCOPED_TRACE(path);
    // The space after the size matters: without it "64x480" would match too.
    EXPECT_THAT(header.out, HasSubstr(path + ": 64x48 ")) << header.out;
    const std::string bytes = TempDir::Read(path);
    // The format is recognised from the bytes, so an output of one format under another's
    // extension fails the comparison.
    const formats::Format* format = formats::ByContent(bytes);
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(format->name, fs::path(path).extension().string().substr(1));
    auto decoded = format->codec->decode(bytes);
    ASSERT_TRUE(decoded) << decoded.error().text();
    // Only the "clear" source has transparency, and JPEG cannot hold it, so clear.jpg is expected
    // to be opaque.
    const bool alpha =
        fs::path(path).stem() == "clear" && format->name != "jpg";
    // An RGBA layout alone proves nothing, since every pixel may be opaque. Only an alpha byte,
    // each fourth from index 3, that differs from 255 counts.
    bool see_through = false;
    if (decoded->layout == PixelLayout::kRGBA) {
      for (size_t i = 3; i < decoded->pixels.size(); i += 4) {
        see_through = see_through || decoded->pixels[i] != 255;
      }
    }
    EXPECT_EQ(see_through, alpha);
  }
}

}  // namespace
}  // namespace brevalo::cli_test
