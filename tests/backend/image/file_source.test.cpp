// What a conversion run takes from intake and what it reads itself: the
// source read again by its worker (and refused when it changed), one settings
// record per file, hand-over order, and outputs that keep the destination's
// permission bits and symbolic links on both routes.

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "backend/image/file_manager.h"
#include "image_test_util.h"

namespace brevalo::image {
namespace {

using testutil::Describe;
using testutil::Services;
using LogLevel = shell::LogLevel;
namespace fs = std::filesystem;

constexpr const char* kVips = "/usr/bin/vips";

std::string WithOrder(const std::string& text, int64_t order) {
  auto json = nlohmann::json::parse(text);
  json["order"] = order;
  return json.dump();
}

std::vector<std::string> OutputNames(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) {
    if (e.path().filename() != ".keep") {
      names.push_back(e.path().filename().string());
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

mode_t ModeOf(const std::string& path) {
  struct stat st;
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// A source that vanished, or whose size or modification time changed after
// intake, fails with its own message; the other files of the run go on.
TEST(SourceAfterIntake, ChangedOrVanishedSourceFailsAndTheRunGoesOn) {
  Services s;
  s.Change([](config::App& app) { app.Target = "webp"; });
  const std::string jpeg = testutil::Jpeg(64, 48);
  const std::string kept = s.Source("kept.jpg", jpeg);
  const std::string gone = s.Source("gone.jpg", jpeg);
  const std::string grown = s.Source("grown.png", testutil::Png(16, 16));
  const std::string touched = s.Source("touched.jpg", jpeg);
  for (const auto& [path, name, type] : {std::tuple{kept, "kept", "jpg"},
                                         {gone, "gone", "jpg"},
                                         {grown, "grown", "png"},
                                         {touched, "touched", "jpg"}}) {
    ASSERT_TRUE(s.manager->HandleFile(Describe(path, name, name, type)));
  }
  fs::remove(gone);
  s.Source("grown.png", testutil::Png(32, 32));
  fs::last_write_time(touched,
                      fs::last_write_time(touched) - std::chrono::hours(1));

  const auto errors = s.manager->Convert();
  EXPECT_EQ(errors.size(), 3u);
  for (const char* file : {"gone.jpg", "grown.png", "touched.jpg"}) {
    const std::string name = fs::path(file).stem().string();
    EXPECT_TRUE(s.ctx.HasLog(
        LogLevel::kError,
        fmt::format("文件转换失败 1：{}，the file changed since it was "
                    "added: {}",
                    name, file)))
        << file;
  }
  EXPECT_EQ(OutputNames(s.out_dir), std::vector<std::string>{"kept.webp"});
  EXPECT_EQ(s.ctx.events("conversion:complete").size(), 1u);
  EXPECT_EQ(s.ctx.events("conversion:stat")[0].data.at("count"), 4);
}

// The settings change while a file is being converted (after its worker
// took the record, before it wrote anything): the file's variants and main
// output all follow the record it started with, on the engine route (tool,
// sizes, naming) as on the built-in one; a file started afterwards follows
// the new record.
TEST(OneSettingsRecord, ChangesDuringAFileApplyToFilesStartedLater) {
  ASSERT_EQ(access(kVips, X_OK), 0) << "/usr/bin/vips is missing";
  struct Case {
    std::string tool;
    std::vector<std::string> first_outputs;
  };
  const Case cases[] = {
      {kVips, {"old_a-40x30.webp", "old_a.webp"}},
      {"", {"old_a-40x30.webp", "old_a.webp"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tool.empty() ? "built-in route" : "engine route");
    Services s;
    s.Change([&](config::App& app) {
      app.LibvipsCmdPath = c.tool;
      app.Target = "webp";
      app.Prefix = "old_";
      app.Sizes = {testutil::SizeEntry(40, 30, config::kFill)};
    });
    auto new_record = [&](config::App& app) {
      app.LibvipsCmdPath = c.tool.empty() ? kVips : "";
      app.Target = "jpg";
      app.Prefix = "new_";
      app.Suffix = "_x";
      app.Sizes = {testutil::SizeEntry(20, 20, config::kFit)};
    };
    s.manager->SetBeforeHandleHookForTesting([&](const File& file) {
      if (file.Name == "a") s.Change(new_record);
    });
    const std::string jpeg = testutil::Jpeg(80, 60);
    ASSERT_TRUE(s.manager->HandleFile(
        Describe(s.Source("a.jpg", jpeg), "a", "a", "jpg")));
    EXPECT_TRUE(s.manager->Convert().empty());
    EXPECT_EQ(OutputNames(s.out_dir), c.first_outputs);
    // Both outputs are WebP, whichever route wrote them.
    for (const std::string& name : c.first_outputs) {
      EXPECT_EQ(testing::TempDir::Read(s.out_dir + "/" + name).substr(8, 4),
                "WEBP")
          << name;
    }

    // A file handed over and started after the change follows the new
    // record.
    ASSERT_TRUE(s.manager->HandleFile(
        Describe(s.Source("b.jpg", jpeg), "b", "b", "jpg")));
    EXPECT_TRUE(s.manager->Convert().empty());
    // The built-in route names a fit variant by its size, the engine by
    // the entry.
    const std::string b_variant =
        c.tool.empty() ? "new_b-20x20_x.jpg" : "new_b-20x15_x.jpg";
    EXPECT_TRUE(fs::exists(s.out_dir + "/new_b_x.jpg"));
    EXPECT_TRUE(fs::exists(s.out_dir + "/" + b_variant)) << b_variant;
  }
}

// Same-named files are named in hand-over order, not in the order their
// intake finished: B handed over first with order 1, A after it with order 0.
TEST(HandOverOrder, OrderNumbersDecideWhoGetsThePlainName) {
  Services s;
  s.Change([](config::App& app) { app.Target = "png"; });
  const std::string a = s.dir.Write("src/one/x.png", testutil::Png(10, 10));
  const std::string b = s.dir.Write("src/two/x.png", testutil::Png(20, 20));
  ASSERT_TRUE(
      s.manager->HandleFile(WithOrder(Describe(b, "B", "x", "png"), 1)));
  ASSERT_TRUE(
      s.manager->HandleFile(WithOrder(Describe(a, "A", "x", "png"), 0)));
  EXPECT_TRUE(s.manager->Convert().empty());
  std::map<std::string, std::string> path_of;
  for (const auto& e : s.ctx.events("conversion:complete")) {
    path_of[e.data.at("id")] = e.data.at("path");
  }
  EXPECT_EQ(path_of["A"], s.out_dir + "/x.png");
  EXPECT_EQ(path_of["B"], s.out_dir + "/x (2).png");
  auto width = [](const std::string& path) {
    auto picture = basic::png::DecodePNG(testing::TempDir::Read(path));
    return picture ? picture->width : 0;
  };
  EXPECT_EQ(width(s.out_dir + "/x.png"), 10);
  EXPECT_EQ(width(s.out_dir + "/x (2).png"), 20);
}

// Overwrite mode on both routes: a replaced source keeps its permission
// bits, and a source that is a symbolic link is written through (the link
// stays). A larger output never takes the source's place: the source file
// itself (its inode) is left alone.
TEST(OverwriteMode, OutputsKeepModeAndLinksAndNeverReplaceBySomethingLarger) {
  ASSERT_EQ(access(kVips, X_OK), 0) << "/usr/bin/vips is missing";
  for (const std::string tool : {"", kVips}) {
    SCOPED_TRACE(tool.empty() ? "built-in route" : "engine route");
    Services s;
    s.Change([&](config::App& app) {
      app.LibvipsCmdPath = tool;
      app.OverwriteTarget = true;
      app.Target = "jpg";
      app.Quality = 40;
    });
    const std::string big = testutil::Jpeg(120, 90, 98);
    const std::string plain = s.Source("plain.jpg", big);
    ASSERT_EQ(chmod(plain.c_str(), 0640), 0);
    const std::string real = s.Source("real.jpg", big);
    const std::string link = s.src_dir + "/link.jpg";
    ASSERT_EQ(symlink(real.c_str(), link.c_str()), 0);
    for (const auto& [path, name] :
         {std::pair{plain, "plain"}, std::pair{link, "link"}}) {
      ASSERT_TRUE(s.manager->HandleFile(Describe(path, name, name, "jpg")));
    }
    EXPECT_TRUE(s.manager->Convert().empty());
    EXPECT_EQ(ModeOf(plain), 0640u);
    EXPECT_LT(fs::file_size(plain), big.size());
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_LT(fs::file_size(real), big.size());
    EXPECT_TRUE(s.ctx.events("conversion:complete").size() == 2u);

    // At quality 100 the output comes out larger: the source stays the
    // same file, untouched.
    s.Change([](config::App& app) { app.Quality = 100; });
    const std::string small = testutil::Jpeg(120, 90, 20);
    const std::string kept = s.Source("kept.jpg", small);
    struct stat before;
    ASSERT_EQ(::stat(kept.c_str(), &before), 0);
    ASSERT_TRUE(s.manager->HandleFile(Describe(kept, "k", "kept", "jpg")));
    EXPECT_TRUE(s.manager->Convert().empty());
    struct stat after;
    ASSERT_EQ(::stat(kept.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(testing::TempDir::Read(kept), small);
    EXPECT_EQ(s.ctx.events("conversion:complete").back().data.at("size"),
              int64_t(small.size()));
    EXPECT_TRUE(s.ctx.HasLog(LogLevel::kInfo, "恢复原始文件"));
  }
}

}  // namespace
}  // namespace brevalo::image
