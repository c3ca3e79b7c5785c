// brevalo-cli --watch on real folders: files copied in slowly, files gone
// before they settle, folders made later, an output folder inside the
// watched one, a link loop, the folder itself removed, and the stop signal.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <webp/decode.h>

#include <filesystem>
#include <optional>
#include <thread>

#include "backend/image/image_test_util.h"
#include "cli/cli_process.h"
#include "support/temp_dir.h"

namespace brevalo {
namespace {

namespace fs = std::filesystem;
using cli_test::Background;
using cli_test::JsonLines;
using cli_test::WaitFor;
using ::testing::HasSubstr;
using testing::TempDir;

constexpr char kSettle[] = "0.3";
// Long enough for a watch that wrongly took a file to have converted it.
constexpr auto kQuiet = std::chrono::milliseconds(1500);

std::vector<std::string> Files(const fs::path& dir) {
  std::vector<std::string> names;
  if (!fs::exists(dir)) return names;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    if (e.is_regular_file()) names.push_back(fs::relative(e.path(), dir));
  }
  std::ranges::sort(names);
  return names;
}

// A watching brevalo-cli whose output and error go to files.
class Watching {
 public:
  Watching(const TempDir& dir, const std::string& tag,
           std::vector<std::string> args)
      : out_(dir.file(tag + ".out")), err_(dir.file(tag + ".err")) {
    int out =
        open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    int err =
        open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    args.insert(args.begin(),
                {"--watch", "--settle", kSettle, "--json", "--no-stats"});
    process_.emplace(dir.path(), args, out, err);
    close(out);
    close(err);
    EXPECT_TRUE(WaitFor([&] { return Err().find("watching") != npos; }))
        << Err();
  }
  std::string Out() const { return TempDir::Read(out_); }
  std::string Err() const { return TempDir::Read(err_); }
  std::vector<nlohmann::json> Lines() const {
    std::string text = Out();
    text.erase(text.rfind('\n') + 1);
    return JsonLines(text);
  }
  Background& process() { return *process_; }

 private:
  static constexpr size_t npos = std::string::npos;
  std::string out_, err_;
  std::optional<Background> process_;
};

TEST(BrevaloCliWatch, ConvertsSettledFilesOnceAndNeverItsOwnOutputs) {
  TempDir dir;
  const std::string drop = dir.file("drop");
  const std::string out = drop + "/out";  // inside the watched folder
  fs::create_directories(drop + "/sub2");
  fs::create_directory_symlink(drop, drop + "/sub2/loop");
  Watching watch(dir, "w", {"-f", "webp", "-o", out, drop});

  // A file copied in slowly: half of it, then a rest longer than the settle
  // time with the file still open, then the rest.
  const std::string jpeg = image::testutil::Jpeg(120, 90);
  {
    int fd = open((drop + "/slow.jpg").c_str(),
                  O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, jpeg.data(), jpeg.size() / 2),
              ssize_t(jpeg.size() / 2));
    std::this_thread::sleep_for(kQuiet);
    EXPECT_EQ(Files(out), std::vector<std::string>{}) << watch.Err();
    ASSERT_EQ(
        write(fd, jpeg.data() + jpeg.size() / 2, jpeg.size() - jpeg.size() / 2),
        ssize_t(jpeg.size() - jpeg.size() / 2));
    close(fd);
  }
  ASSERT_TRUE(WaitFor([&] { return watch.Lines().size() == 1; }))
      << watch.Err();
  nlohmann::json line = watch.Lines()[0];
  EXPECT_EQ(line["status"], "ok");
  EXPECT_EQ(line["output"], out + "/slow.webp");
  // The whole picture, not the half that was there first.
  const std::string webp = TempDir::Read(out + "/slow.webp");
  int width = 0, height = 0;
  ASSERT_TRUE(WebPGetInfo(reinterpret_cast<const uint8_t*>(webp.data()),
                          webp.size(), &width, &height));
  EXPECT_EQ(width, 120);
  EXPECT_EQ(height, 90);

  // A file gone before it settled, and one in a folder made later.
  dir.Write("drop/gone.png", image::testutil::Png(20, 20));
  fs::remove(drop + "/gone.png");
  dir.Write("drop/later/deep/a.png", image::testutil::Png(20, 20));
  ASSERT_TRUE(WaitFor([&] { return watch.Lines().size() == 2; }))
      << watch.Err();
  EXPECT_EQ(watch.Lines()[1]["output"], out + "/later/deep/a.webp");
  EXPECT_THAT(watch.Err(),
              HasSubstr(drop + "/gone.png: removed before it settled"));

  // Nothing else is taken: not the outputs inside the watched folder, and
  // not the loop's second way to the same files.
  std::this_thread::sleep_for(kQuiet);
  EXPECT_EQ(watch.Lines().size(), 2u) << watch.Out();
  EXPECT_EQ(Files(out),
            (std::vector<std::string>{"later/deep/a.webp", "slow.webp"}));

  watch.process().Signal(SIGTERM);
  EXPECT_EQ(watch.process().Wait(), 0) << watch.Err();
}

TEST(BrevaloCliWatch, InPlaceOutputsAreNotTakenAgain) {
  TempDir dir;
  const std::string drop = dir.file("drop");
  fs::create_directories(drop);
  Watching watch(dir, "w", {"-f", "webp", "-s", "10x10", "--in-place", drop});
  dir.Write("drop/a.webp", image::testutil::Webp(40, 30));
  ASSERT_TRUE(WaitFor([&] { return watch.Lines().size() == 1; }))
      << watch.Err();
  std::this_thread::sleep_for(kQuiet);
  EXPECT_EQ(watch.Lines().size(), 1u) << watch.Out();
  EXPECT_EQ(Files(drop), (std::vector<std::string>{"a-10x10.webp", "a.webp"}));
  watch.process().Signal(SIGINT);
  EXPECT_EQ(watch.process().Wait(), 0) << watch.Err();
}

TEST(BrevaloCliWatch, EndsWhenTheWatchedFolderIsRemoved) {
  TempDir dir;
  const std::string drop = dir.file("drop");
  fs::create_directories(drop + "/sub");
  Watching watch(dir, "w", {"-f", "webp", "-o", dir.file("out"), drop});
  fs::remove_all(drop);
  EXPECT_EQ(watch.process().Wait(), 1);
  EXPECT_THAT(watch.Err(), HasSubstr("watched folder " + drop + " is gone"));
  EXPECT_THAT(watch.Err(), HasSubstr("no watched folder is left"));
}

}  // namespace
}  // namespace brevalo
