// End to end with the real tool (/usr/bin/vips): a generated 320x240 photo
// is copied, resized and saved to every target, and each output is decoded
// by the tool's header program to check its dimensions.
#include <fmt/format.h>
#include <glib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "backend/engine/engine_fixture.h"

namespace brevalo::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kVips = "/usr/bin/vips";
constexpr const char* kHeader = "/usr/bin/vipsheader";

std::string RunTool(const std::string& program,
                    const std::vector<std::string>& args) {
  auto run = libvips::SpawnProcessRunner().Run(program, args, {});
  EXPECT_TRUE(run.status) << program << ": " << run.output;
  return run.output;
}

// Standard output of the header program alone (its loader warnings on
// standard error may land inside a line of the merged stream).
std::string HeaderOutput(const std::vector<std::string>& args) {
  std::vector<const char*> argv{kHeader};
  for (const auto& a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  gchar* out = nullptr;
  gchar* err = nullptr;
  g_spawn_sync(nullptr, const_cast<gchar**>(argv.data()), nullptr,
               G_SPAWN_DEFAULT, nullptr, nullptr, &out, &err, nullptr, nullptr);
  std::string text = out ? out : "";
  g_free(out);
  g_free(err);
  return text;
}

// "WxH" of each file as the header program decodes it (absent when it
// cannot). One run for all files: its lines read "path: WxH uchar, ...".
std::map<std::string, std::string> DimensionsOf(
    const std::vector<std::string>& paths) {
  std::map<std::string, std::string> dims;
  std::istringstream lines(HeaderOutput(paths));
  for (std::string line; std::getline(lines, line);) {
    for (const auto& path : paths) {
      if (!line.starts_with(path + ": ")) continue;
      std::string rest = line.substr(path.size() + 2);
      dims[path] = rest.substr(0, rest.find(' '));
    }
  }
  return dims;
}

std::string Dimensions(const std::string& path) {
  return DimensionsOf({path})[path];
}

// The page count of a file ("" when it has none).
std::string Pages(const std::string& path) {
  std::string text = HeaderOutput({"-f", "n-pages", path});
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// A colour gradient with a bright block off centre, as a binary PPM.
std::string GradientPpm(int w, int h) {
  std::string ppm = fmt::format("P6\n{} {}\n255\n", w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      bool block = x > w * 2 / 3 && x < w * 5 / 6 && y > h / 4 && y < h / 2;
      ppm.push_back(static_cast<char>(block ? 250 : x * 255 / w));
      ppm.push_back(static_cast<char>(block ? 240 : y * 255 / h));
      ppm.push_back(static_cast<char>(block ? 30 : (x + y) % 256));
    }
  }
  return ppm;
}

class RealToolTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    fixtures_ = new TempDir;
    std::string ppm = fixtures_->Write("photo.ppm", GradientPpm(320, 240));
    photo_ = new std::string(fixtures_->file("photo.jpg"));
    RunTool(kVips, {"copy", ppm, *photo_});
  }
  static void TearDownTestSuite() {
    delete fixtures_;
    delete photo_;
  }

  RealToolTest() : engine_(kVips) {}

  // A temporary copy of the file at path, as intake makes it.
  std::string Intake(const std::string& path, const std::string& ext) {
    auto copy = engine_.driver().CreateTempFile(TempDir::Read(path), ext);
    EXPECT_TRUE(copy) << copy.error().text();
    copies_.push_back(*copy);
    return *copy;
  }

  ~RealToolTest() override {
    for (const auto& c : copies_) fs::remove(c);
  }

  static TempDir* fixtures_;
  static std::string* photo_;
  EngineFixture engine_;
  TempDir out_;
  std::vector<std::string> copies_;
};

TempDir* RealToolTest::fixtures_ = nullptr;
std::string* RealToolTest::photo_ = nullptr;

struct Variant {
  const char* label;
  int64_t width, height, strategy;
  const char* expected;
};

TEST_F(RealToolTest, EveryTargetWithEverySizeEntry) {
  const std::vector<Variant> variants = {
      {"fill", 200, 200, 0, "200x200"},
      {"fit", 300, 300, 1, "300x225"},
      {"fit-no-enlarge", 800, 800, 1, "320x240"},
      {"smart", 160, 90, 2, "160x90"},
      {"width-only", 160, 0, 0, "160x120"},
      {"height-only", 0, 120, 2, "160x120"},
  };
  const std::vector<std::string> targets = {"jpg", "jpeg", "png",  "webp",
                                            "gif", "tiff", "heif", "avif",
                                            "jp2", "jxl"};
  std::string source = Intake(*photo_, "jpg");

  // All targets at once: the driver's gate keeps two tool processes running.
  std::map<std::string, std::string> expected;
  std::mutex mu;
  std::vector<std::thread> workers;
  for (const auto& target : targets) {
    workers.emplace_back([&, target] {
      for (const auto& v : variants) {
        std::string dest =
            out_.file(fmt::format("{}-{}.{}", v.label, target, target));
        auto status = engine_.driver().GeneImageThumbnail(
            source, dest, target, v.width, v.height, v.strategy);
        EXPECT_TRUE(status)
            << target << " " << v.label << ": " << status.error().text();
        std::lock_guard lock(mu);
        expected[dest] = v.expected;
      }
      std::string dest = out_.file("main." + target);
      auto status =
          engine_.driver().ConvertFileToTargetFormat(source, target, dest);
      EXPECT_TRUE(status) << target << ": " << status.error().text();
      std::lock_guard lock(mu);
      expected[dest] = "320x240";
    });
  }
  for (auto& w : workers) w.join();

  std::vector<std::string> outputs;
  for (const auto& [path, dims] : expected) outputs.push_back(path);
  auto dims = DimensionsOf(outputs);
  for (const auto& [path, want] : expected) {
    EXPECT_EQ(dims[path], want) << path;
  }
  for (const auto& entry : fs::directory_iterator(out_.path())) {
    EXPECT_FALSE(entry.path().filename().string().starts_with(".brevalo-tmp"))
        << entry.path();
  }
}

TEST_F(RealToolTest, AnimatedSourceKeepsItsFrames) {
  std::string frames = fixtures_->file("frames.v");
  std::string flipped = fixtures_->file("flipped.jpg");
  std::string anim = fixtures_->file("anim.gif");
  RunTool(kVips, {"flip", *photo_, flipped, "vertical"});
  RunTool(kVips,
          {"arrayjoin", *photo_ + " " + flipped, frames, "--across", "1"});
  RunTool(kVips, {"gifsave", frames, anim, "--page-height", "240"});
  ASSERT_EQ(Pages(anim), "2");

  std::string source = Intake(anim, "gif");
  for (const std::string target : {"webp", "gif"}) {
    SCOPED_TRACE(target);
    std::string fit = out_.file("fit." + target);
    std::string fill = out_.file("fill." + target);
    std::string main = out_.file("m." + target);
    ASSERT_TRUE(
        engine_.driver().GeneImageThumbnail(source, fit, target, 100, 100, 1));
    ASSERT_TRUE(
        engine_.driver().GeneImageThumbnail(source, fill, target, 100, 100, 0));
    ASSERT_TRUE(
        engine_.driver().ConvertFileToTargetFormat(source, target, main));
    // The header program reports the size of one frame.
    EXPECT_EQ(Pages(fit), "2");
    EXPECT_EQ(Dimensions(fit), "100x75");
    EXPECT_NE(Pages(fill), "2");  // first frame, cut to the box
    EXPECT_EQ(Dimensions(fill), "100x100");
    EXPECT_EQ(Pages(main), "2");
    EXPECT_EQ(Dimensions(main), "320x240");
  }
}

// A failed run says what the tool said (not its exit status), names the
// destination and never the staged file, and keeps the earlier output.
TEST_F(RealToolTest, FailureSaysWhatTheToolSaidAndKeepsTheDestination) {
  struct Case {
    std::string name, bytes, target, said;
  };
  const Case cases[] = {
      {"broken.jpg", "not an image", "webp", "is not a known file format"},
      {"wide.ppm", GradientPpm(20000, 4), "webp", "webpsave: image too large"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string ext = fs::path(c.name).extension().string().substr(1);
    std::string source = Intake(out_.Write(c.name, c.bytes), ext);
    std::string dest = out_.Write("out." + c.target, "EARLIER OUTPUT");
    auto save =
        engine_.driver().ConvertFileToTargetFormat(source, c.target, dest);
    ASSERT_FALSE(save);
    const std::string& text = save.error().text();
    EXPECT_NE(text.find(c.said), std::string::npos) << text;
    EXPECT_EQ(text.find("exit status"), std::string::npos) << text;
    EXPECT_EQ(text.find(".brevalo-tmp-"), std::string::npos) << text;
    EXPECT_EQ(save.error().code(), "engineFailed");
    EXPECT_EQ(TempDir::Read(dest), "EARLIER OUTPUT");
  }
  std::string source = Intake(out_.Write("broken.jpg", "not an image"), "jpg");
  std::string dest = out_.file("out.webp");
  auto thumb =
      engine_.driver().GeneImageThumbnail(source, dest, "webp", 100, 0, 1);
  ASSERT_FALSE(thumb);
  EXPECT_NE(thumb.error().text().find("is not a known file format"),
            std::string::npos)
      << thumb.error().text();
  EXPECT_EQ(TempDir::Read(dest), "EARLIER OUTPUT");
}

TEST_F(RealToolTest, ReportsTheInstalledVersion) {
  EXPECT_TRUE(engine_.driver().CheckVipsVersion().starts_with("vips-8."));
}

}  // namespace
}  // namespace brevalo::testing
