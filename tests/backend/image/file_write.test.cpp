// The outputs of one file: resized variants (geometry, labels, invalid
// entries), the main output, failures, and the engine route with the real
// vips tool.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "backend/codecs/heif/heif.h"
#include "backend/image/file.h"
#include "image_test_util.h"
#include "support/file_size_limit.h"
#include "support/modern_fixtures.h"

namespace brevalo::image {
namespace {

using testutil::Services;
using LogLevel = shell::LogLevel;
namespace fs = std::filesystem;

config::Size Entry(int64_t w, int64_t h, int64_t strategy) {
  config::Size size;
  size.Width = w;
  size.Height = h;
  size.Strategy = strategy;
  return size;
}

// Width and height of a written JPEG, or 0x0.
std::pair<int, int> JpegSize(const std::string& path) {
  auto pic = basic::jpeg::DecodeJPEG(testing::TempDir::Read(path));
  if (!pic) return {0, 0};
  return {pic->width, pic->height};
}

std::vector<std::string> Notices(const testing::RecordingContext& ctx) {
  std::vector<std::string> out;
  for (const auto& e : ctx.events("notify")) {
    EXPECT_EQ(e.data.at("type"), "warn");
    out.push_back(e.data.at("msg"));
  }
  return out;
}

TEST(AdjustSizes, GeometryAndLabels) {
  struct Case {
    int src_w, src_h;
    config::Size entry;
    std::string label;  // "" when the entry is skipped
    int out_w, out_h;
    std::string notice;
  };
  const Case cases[] = {
      {4000, 3000, Entry(800, 0, 1), "800x600", 800, 600, ""},
      {1000, 3000, Entry(0, 300, 0), "100x300", 100, 300, ""},
      {200, 100, Entry(800, 600, 1), "200x100", 200, 100, ""},  // no enlarging
      {4000, 3000, Entry(1000, 1000, 0), "1000x1000", 1000, 1000, ""},
      {400, 300, Entry(-5, 30, 1), "40x30", 40, 30, ""},
      {400, 300, Entry(100, 50, 2), "100x50", 100, 50, ""},
      {400, 300, Entry(0, 0, 0), "", 0, 0, "无效的图像尺寸：0x0"},
      {400, 300, Entry(-1, -2, 1), "", 0, 0, "无效的图像尺寸：-1x-2"},
      {400, 300, Entry(100, 100, 7), "", 0, 0, "无效的图像尺寸：100x100"},
      {400, 300, Entry(100, 0, -1), "", 0, 0, "无效的图像尺寸：100x0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry.String() + " strategy " +
                 std::to_string(c.entry.Strategy));
    Services s;
    s.Change([&](config::App& app) {
      app.Target = "jpg";
      app.Sizes = {c.entry};
    });
    File f = s.MakeFile(s.src_dir + "/a.png", "a", "png", "");
    f.Image = testutil::Photo(c.src_w, c.src_h);
    ASSERT_TRUE(f.AdjustSizes(*s.config->Settings()));

    std::vector<std::string> written;
    for (const auto& e : fs::directory_iterator(s.out_dir)) {
      if (e.path().filename() != ".keep") {
        written.push_back(e.path().filename().string());
      }
    }
    if (c.label.empty()) {
      EXPECT_TRUE(written.empty());
      EXPECT_EQ(Notices(s.ctx), std::vector<std::string>{c.notice});
    } else {
      EXPECT_EQ(written, std::vector<std::string>{"a-" + c.label + ".jpg"});
      EXPECT_EQ(JpegSize(s.out_dir + "/a-" + c.label + ".jpg"),
                std::make_pair(c.out_w, c.out_h));
      EXPECT_TRUE(Notices(s.ctx).empty());
    }
  }
}

TEST(AdjustSizes, EachFileFollowsItsOwnAspectAndTheEntryStaysUnchanged) {
  Services s;
  s.Change([&](config::App& app) {
    app.Target = "jpg";
    app.Sizes = {Entry(400, 0, 0), Entry(0, 0, 0)};
  });
  File wide = s.MakeFile(s.src_dir + "/wide.png", "wide", "png", "");
  wide.Image = testutil::Photo(800, 600);
  File tall = s.MakeFile(s.src_dir + "/tall.png", "tall", "png", "");
  tall.Image = testutil::Photo(600, 800);
  ASSERT_TRUE(wide.AdjustSizes(*s.config->Settings()));
  ASSERT_TRUE(tall.AdjustSizes(*s.config->Settings()));
  EXPECT_EQ(JpegSize(s.out_dir + "/wide-400x300.jpg"),
            std::make_pair(400, 300));
  EXPECT_EQ(JpegSize(s.out_dir + "/tall-400x533.jpg"),
            std::make_pair(400, 533));
  EXPECT_EQ(s.config->Settings()->Sizes[0].Height, 0);
  // One notice per file for the empty entry; the file goes on.
  EXPECT_EQ(Notices(s.ctx).size(), 2u);
}

TEST(AdjustSizes, GifIsLeftAloneAndNoSizesIsNothingToDo) {
  Services s;
  s.Change([&](config::App& app) { app.Sizes = {Entry(100, 100, 0)}; });
  File gif = s.MakeFile(s.src_dir + "/a.gif", "a", "gif", "GIF89a");
  EXPECT_TRUE(gif.AdjustSizes(*s.config->Settings()));
  EXPECT_TRUE(s.ctx.HasLog(LogLevel::kInfo, "【大小调整】忽略 gif 图像"));

  s.Change([&](config::App& app) { app.Sizes.clear(); });
  File none = s.MakeFile(s.src_dir + "/a.bmp", "a", "bmp", "BM");
  EXPECT_TRUE(none.AdjustSizes(*s.config->Settings()));  // no picture needed
  EXPECT_EQ(std::distance(fs::directory_iterator(s.out_dir),
                          fs::directory_iterator()),
            1);  // only .keep
}

TEST(FileWrite, BuiltInRouteWritesVariantsThenTheMainOutput) {
  Services s;
  s.Change([&](config::App& app) {
    app.Target = "originType";
    app.Sizes = {Entry(50, 0, 1), Entry(20, 20, 0)};
    app.OutDir = s.out_dir + "/./";
  });
  const std::string bytes = testutil::Jpeg(100, 80);
  File f = s.MakeFile(s.src_dir + "/p.jpeg", "p", "jpeg", bytes);
  ASSERT_TRUE(f.Write(*s.config->Settings()));
  EXPECT_TRUE(f.IsConverted);
  EXPECT_EQ(f.ConvertedFile, s.out_dir + "/p.jpg");  // cleaned
  EXPECT_EQ(JpegSize(s.out_dir + "/p.jpg"), std::make_pair(100, 80));
  EXPECT_EQ(JpegSize(s.out_dir + "/p-50x40.jpg"), std::make_pair(50, 40));
  EXPECT_EQ(JpegSize(s.out_dir + "/p-20x20.jpg"), std::make_pair(20, 20));
  EXPECT_EQ(fs::status(s.out_dir + "/p.jpg").permissions() & fs::perms::all,
            fs::perms(0666 & ~[] {
              mode_t m = umask(0);
              umask(m);
              return m;
            }()));
}

// A record leaves intake without the source's bytes: its worker reads them,
// and once decoded gives the buffer back (a batch of thousands must not keep
// every source's bytes until the run ends).
TEST(FileWrite, TheWorkerReadsTheSourceAndGivesItsBytesBack) {
  Services s;
  s.Change([](config::App& app) { app.Target = "webp"; });
  File f =
      s.MakeFile(s.src_dir + "/a.png", "a", "png", testutil::Png(300, 200));
  std::string().swap(f.Data);  // as intake leaves it
  ASSERT_TRUE(f.Write(*s.config->Settings()));
  EXPECT_TRUE(f.IsConverted);
  EXPECT_EQ(f.Data.capacity(), std::string().capacity());
  EXPECT_FALSE(f.Image.has_value());
}

TEST(FileWrite, EachTargetEncodes) {
  for (const char* target : {"jpg", "png", "webp"}) {
    Services s;
    s.Change([&](config::App& app) { app.Target = target; });
    File f =
        s.MakeFile(s.src_dir + "/a.png", "a", "png", testutil::Png(30, 20));
    ASSERT_TRUE(f.Write(*s.config->Settings())) << target;
    const std::string out = testing::TempDir::Read(f.ConvertedFile);
    Result<Picture> back =
        std::string(target) == "jpg"   ? basic::jpeg::DecodeJPEG(out)
        : std::string(target) == "png" ? basic::png::DecodePNG(out)
                                       : basic::webp::DecodeWebP(out);
    ASSERT_TRUE(back) << target;
    EXPECT_EQ(back->width, 30);
  }
}

// Without the engine, a phone photo kept in its own type comes out as a
// HEIF, an AVIF stays an AVIF, and AVIF is a target of its own.
TEST(FileWrite, HeicAndAvifSourcesWithoutTheEngine) {
  struct Case {
    std::string target, type, output, magic;
    size_t magic_at;
  };
  const Case cases[] = {
      {"originType", "heic", "a.heif", "ftypheic", 4},
      {"originType", "avif", "a.avif", "ftypavif", 4},
      {"avif", "heic", "a.avif", "ftypavif", 4},
  };
  const Picture photo = testutil::Photo(40, 30);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target + " " + c.type);
    Services s;
    s.Change([&](config::App& app) { app.Target = c.target; });
    File f = s.MakeFile(
        s.src_dir + "/a." + c.type, "a", c.type,
        testing::MakeHeif(photo, c.type == "avif" ? testing::HeifCodec::kAv1
                                                  : testing::HeifCodec::kHevc));
    ASSERT_TRUE(f.Write(*s.config->Settings()));
    EXPECT_EQ(f.ConvertedFile, s.out_dir + "/" + c.output);
    const std::string out = testing::TempDir::Read(f.ConvertedFile);
    ASSERT_GT(out.size(), c.magic_at + c.magic.size());
    EXPECT_EQ(out.substr(c.magic_at, c.magic.size()), c.magic);
  }
}

// The lossless switch of the settings changes only the WebP output: VP8L
// chunk when on, lossy VP8 when off.
TEST(FileWrite, LosslessSwitchSelectsTheWebpChunk) {
  for (bool lossless : {false, true}) {
    Services s;
    s.Change([&](config::App& app) {
      app.Target = "webp";
      app.Lossless = lossless;
    });
    File f =
        s.MakeFile(s.src_dir + "/a.png", "a", "png", testutil::Png(30, 20));
    ASSERT_TRUE(f.Write(*s.config->Settings())) << lossless;
    const std::string out = testing::TempDir::Read(f.ConvertedFile);
    ASSERT_GE(out.size(), 16u);
    EXPECT_EQ(out.substr(12, 4), lossless ? "VP8L" : "VP8 ") << lossless;
  }
}

// A failed Write logs nothing itself: the run reports and logs the failure
// once (conversion_run.test.cpp).
TEST(FileWrite, FailuresAreReturnedAndLeaveTheRecordUnconverted) {
  Services s;
  // A coding the built-in HEIF encoder refuses.
  s.Change([&](config::App& app) {
    app.Target = "heif";
    app.HeifOption.Compression = "avc";
  });
  File f = s.MakeFile(s.src_dir + "/a.png", "a", "png", testutil::Png(8, 8));
  EXPECT_FALSE(f.Write(*s.config->Settings()));
  EXPECT_FALSE(f.IsConverted);
  EXPECT_TRUE(f.ConvertedFile.empty());

  // A type the built-in route does not decode has no picture to write.
  s.Change([&](config::App& app) { app.Target = "png"; });
  File bmp = s.MakeFile(s.src_dir + "/a.bmp", "a", "bmp", "BM");
  EXPECT_FALSE(bmp.Write(*s.config->Settings()));

  // A variant that cannot be written stops the file before its main output.
  s.Change([&](config::App& app) {
    app.OutDir = s.out_dir + "/missing";
    app.Sizes = {Entry(4, 4, 0)};
  });
  File g = s.MakeFile(s.src_dir + "/b.png", "b", "png", testutil::Png(8, 8));
  EXPECT_FALSE(g.Write(*s.config->Settings()));
  EXPECT_FALSE(fs::exists(s.out_dir + "/missing"));
  for (const auto& line : s.ctx.logs()) {
    EXPECT_NE(line.level, LogLevel::kError) << line.message;
  }
}

// Overwrite mode: the destination is the source itself. A write that fails
// half way (here: the file-size limit) must leave the source whole.
TEST(FileWrite, OverwriteModeNeverTruncatesTheSourceWhenTheWriteFails) {
  Services s;
  const std::string source = testutil::Jpeg(300, 200, 95);
  const std::string path = s.Source("a.jpg", source);
  s.Change([&](config::App& app) {
    app.OverwriteTarget = true;
    app.Target = "jpg";
    app.Quality = 50;
  });
  File f = s.MakeFile(path, "a", "jpg", source);

  Status st;
  {
    testing::FileSizeLimit limit(1024);
    st = f.Write(*s.config->Settings());
  }

  EXPECT_FALSE(st);
  EXPECT_EQ(testing::TempDir::Read(path), source);
  // No temporary file is left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(s.src_dir),
                          fs::directory_iterator()),
            2);  // .keep and a.jpg

  // Without the limit the same write replaces the source.
  ASSERT_TRUE(f.Write(*s.config->Settings()));
  EXPECT_EQ(f.ConvertedFile, path);
  EXPECT_NE(testing::TempDir::Read(path), source);
}

TEST(FileWrite, EngineRouteSkipsInvalidEntriesAndKeepsEntryLabels) {
  // The bootstrap installs the tool: without it this test fails.
  ASSERT_EQ(access("/usr/bin/vips", X_OK), 0) << "/usr/bin/vips is missing";
  Services s;
  s.Change([&](config::App& app) {
    app.LibvipsCmdPath = "/usr/bin/vips";
    app.Target = "jpg";
    app.Sizes = {Entry(0, 0, 0), Entry(60, 60, 9), Entry(60, 0, 1),
                 Entry(40, 40, 0)};
  });
  const std::string bytes = testutil::Jpeg(120, 90);
  File f = s.MakeFile(s.Source("e.jpg", bytes), "e", "jpg", bytes);
  auto temp = s.libvips->CreateTempFile(bytes, "jpg");
  ASSERT_TRUE(temp);
  f.TempCopy = *temp;
  ASSERT_TRUE(f.Write(*s.config->Settings()));
  unlink(temp->c_str());

  EXPECT_EQ(Notices(s.ctx),
            (std::vector<std::string>{"无效的图像尺寸：0x0",
                                      "无效的图像尺寸：60x60"}));
  EXPECT_EQ(JpegSize(s.out_dir + "/e-60x0.jpg"), std::make_pair(60, 45));
  EXPECT_EQ(JpegSize(s.out_dir + "/e-40x40.jpg"), std::make_pair(40, 40));
  EXPECT_EQ(JpegSize(s.out_dir + "/e.jpg"), std::make_pair(120, 90));
  EXPECT_EQ(f.ConvertedFile, s.out_dir + "/e.jpg");
}

// The engine's own words are the failure, naming the source where the
// tool named the temporary copy it read: for a variant and for the main
// output alike.
TEST(FileWrite, EngineFailureSaysWhatTheToolSaidOfTheSource) {
  ASSERT_EQ(access("/usr/bin/vips", X_OK), 0) << "/usr/bin/vips is missing";
  Services s;
  s.Change([](config::App& app) { app.LibvipsCmdPath = "/usr/bin/vips"; });
  const std::string bytes = "not a picture at all";
  File f = s.MakeFile(s.Source("bad.jpg", bytes), "bad", "jpg", bytes);
  auto temp = s.libvips->CreateTempFile(bytes, "jpg");
  ASSERT_TRUE(temp);
  f.TempCopy = *temp;
  for (const auto& sizes : {std::vector<config::Size>{Entry(10, 10, 0)},
                            std::vector<config::Size>{}}) {
    s.Change([&](config::App& app) {
      config::SetDefaultFormatOptions(app);
      app.LibvipsCmdPath = "/usr/bin/vips";
      app.Target = "webp";
      app.Sizes = sizes;
    });
    auto st = f.Write(*s.config->Settings());
    ASSERT_FALSE(st);
    const std::string& text = st.error().text();
    EXPECT_NE(text.find(f.Source), std::string::npos) << text;
    EXPECT_NE(text.find("is not a known file format"), std::string::npos)
        << text;
    EXPECT_EQ(text.find(*temp), std::string::npos) << text;
    EXPECT_EQ(st.error().code(), "engineFailed");
  }
  unlink(temp->c_str());
}

TEST(FileWrite, EngineFailuresOfAVariantAndOfTheMainOutputAreReturned) {
  Services s;
  s.Change([&](config::App& app) {
    app.LibvipsCmdPath = "/nonexistent/vips";
    app.Target = "jpg";
    app.Sizes = {Entry(10, 10, 0)};
  });
  File f = s.MakeFile(s.src_dir + "/a.jpg", "a", "jpg", "");
  f.TempCopy = s.dir.Write("src/copy.jpg", testutil::Jpeg(16, 16));
  EXPECT_FALSE(f.Write(*s.config->Settings()));

  s.Change([&](config::App& app) { app.Sizes.clear(); });
  EXPECT_FALSE(f.Write(*s.config->Settings()));
  EXPECT_FALSE(f.IsConverted);
}

}  // namespace
}  // namespace brevalo::image
