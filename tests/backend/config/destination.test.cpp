/*
 * Drives the settings service through its public calls to fix where an output file lands and how
 * the output folder and tool path change. Each test starts on a fresh home folder from the
 * fixture, puts a record in force, then compares the returned path, the log or the written
 * settings file. Chooser tests first script the dialog's answer on the shared recording context
 * and then call a chooser, which reads and updates that same service. The scripted answer has to
 * be in place before the call that consumes it.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "backend/config/choosers.h"
#include "backend/config/config.h"
#include "backend/config/config_fixture.h"

namespace brevalo::config {
namespace {

using shell::LogLevel;

// The label joins the name with a hyphen, inside prefix and suffix: "s_" + "photo" + "-800x600" +
// "_min" + ".webp". With an empty label the hyphen goes too. The path is cleaned after joining,
// which is why a prefix of "../" climbs out of the output folder.
TEST_F(ConfigTest, GetDestTable) {
  auto config = Make();
  struct Case {
    std::string out_dir, prefix, suffix;
    bool overwrite;
    std::string name, ext, label, source, want;
  } cases[] = {
      {"/Users/ann/Brevalo", "", "", false, "photo", "webp", "", "/x/photo.jpg",
       "/Users/ann/Brevalo/photo.webp"},
      {"/Users/ann/Brevalo", "", "", false, "photo", "webp", "800x600",
       "/x/photo.jpg", "/Users/ann/Brevalo/photo-800x600.webp"},
      {"/Users/ann/Brevalo", "s_", "_min", false, "photo", "webp", "800x600",
       "/x/photo.jpg", "/Users/ann/Brevalo/s_photo-800x600_min.webp"},
      // Beside the source: the main output replaces the source file, a
      // variant never does.
      {"/out", "", "", true, "photo", "jpg", "",
       "/Users/ann/Pictures/photo.jpg", "/Users/ann/Pictures/photo.jpg"},
      {"/out", "", "", true, "photo", "jpg", "800x0",
       "/Users/ann/Pictures/photo.jpg", "/Users/ann/Pictures/photo-800x0.jpg"},
      {"/out", "", "", true, "photo", "jpg", "", "photo.jpg", "photo.jpg"},
      {"/out", "", "", true, "photo", "jpg", "", "/photo.jpg", "/photo.jpg"},
      {"/out", "", "", true, "p", "jpg", "", "/a//b/./c/p.jpg", "/a/b/c/p.jpg"},
      // Cleaning: doubled separators, "." and ".." and trailing "/".
      {"/Users/ann//Brevalo/", "", "", false, "photo", "png", "", "",
       "/Users/ann/Brevalo/photo.png"},
      {"/Users/ann/Brevalo", "../", "", false, "photo", "png", "", "",
       "/Users/ann/photo.png"},
      // An empty extension leaves a trailing dot.
      {"/o", "", "", false, "photo", "", "", "", "/o/photo."},
      // No output folder: a bare name, relative to the working folder.
      {"", "", "", false, "photo", "webp", "", "", "photo.webp"},
      {"", "", "", false, "我的 照片", "webp", "1x2", "", "我的 照片-1x2.webp"},
  };
  for (const Case& c : cases) {
    // A new record for each row keeps one row's prefix or overwrite flag from leaking into the
    // next.
    App record;
    record.OutDir = c.out_dir;
    record.Prefix = c.prefix;
    record.Suffix = c.suffix;
    record.OverwriteTarget = c.overwrite;
    config->Replace(record);
    EXPECT_EQ(config->GetDest(c.name, c.ext, c.label, c.source), c.want)
        << c.want;
  }
}

// The relative folder goes between the output folder and the prefixed file name, so the prefix
// lands on "a" and not on "Trip".
TEST_F(ConfigTest, GetDestUnderARelativeFolder) {
  auto config = Make();
  App record;
  record.OutDir = "/out";
  record.Prefix = "s_";
  config->Replace(record);
  EXPECT_EQ(config->GetDestUnder("Trip/day1", "a", "webp", "800x600",
                                 "/cards/Trip/day1/a.jpg"),
            "/out/Trip/day1/s_a-800x600.webp");
  // Dots and doubled separators in the relative folder are cleaned as well: "/out" with "./Trip//"
  // gives "/out/Trip".
  EXPECT_EQ(config->GetDestUnder("./Trip//", "a", "webp", "", "/x/a.jpg"),
            "/out/Trip/s_a.webp");
  EXPECT_EQ(config->GetDestUnder("", "a", "webp", "", "/x/a.jpg"),
            config->GetDest("a", "webp", "", "/x/a.jpg"));
  // Beside the source, the relative folder plays no part.
  record.OverwriteTarget = true;
  // The record is a local object, so the changed flag is handed to the service again before the
  // next call.
  config->Replace(record);
  // Prefix and new extension still apply beside the source, so "/x/a.jpg" leads to "/x/s_a.webp"
  // and not to the source's own name.
  EXPECT_EQ(config->GetDestUnder("Trip", "a", "webp", "", "/x/a.jpg"),
            "/x/s_a.webp");
}

TEST_F(ConfigTest, GetDefaultOutDirCreatesTheFolderAgain) {
  auto config = Make();
  // Moving the setting elsewhere shows that the default folder is worked out from HOME and not
  // read from the stored output folder.
  ASSERT_TRUE(config->SetConfig(R"({"outDir":"/elsewhere"})"));
  std::filesystem::remove(Home() + "/Brevalo");
  EXPECT_EQ(config->GetDefaultOutDir().value(), Home() + "/Brevalo");
  EXPECT_TRUE(std::filesystem::is_directory(Home() + "/Brevalo"));
  EXPECT_EQ(config->Settings()->OutDir, "/elsewhere");  // unchanged

  // Trailing slashes on HOME must collapse, giving the same path as above.
  env_.Set("HOME", Home() + "//");
  EXPECT_EQ(config->GetDefaultOutDir().value(), Home() + "/Brevalo");
}

// The service starts with a usable HOME, so each failure comes from the call itself, which looks
// at HOME anew. An empty HOME counts as undefined. In the second row the parents "missing" and
// "ann" do not exist, and creating the default folder does not build them.
TEST_F(ConfigTest, GetDefaultOutDirFailures) {
  auto config = Make();
  struct Case {
    std::string home;
    std::string printed_prefix;
  } cases[] = {
      {"", "failed to get user directory: $HOME is not defined"},
      {Home() + "/missing/ann", "failed to create default output directory: "},
  };
  for (const Case& c : cases) {
    env_.Set("HOME", c.home);
    ::testing::internal::CaptureStdout();
    Result<std::string> dir = config->GetDefaultOutDir();
    // Capture ends before the first assertion that can leave the test, so standard output is never
    // left redirected.
    std::string printed = ::testing::internal::GetCapturedStdout();
    ASSERT_FALSE(dir) << c.home;
    EXPECT_EQ(printed, "");
    // The failure says what failed, and the log says it once.
    EXPECT_TRUE(dir.error().text().starts_with(c.printed_prefix))
        << dir.error().text();
    EXPECT_TRUE(ctx_.HasLog(LogLevel::kError, dir.error().text()));
  }
}

TEST_F(ConfigTest, SetOutDir) {
  auto config = Make();
  // Kept as a copy, because the setting itself changes further down.
  const std::string start = config->Settings()->OutDir;

  // The chooser fails: logged, the current folder comes back.
  ctx_.ScriptDirectory(Fail("no display"));
  EXPECT_EQ(Choosers(*config).SetOutDir(), start);
  EXPECT_TRUE(ctx_.HasLog(LogLevel::kError,
                          "failed to open directory dialog: no display"));
  // Cancelled: nothing changes, nothing is written.
  ctx_.ScriptDirectory(std::string());
  EXPECT_EQ(Choosers(*config).SetOutDir(), start);
  // The home folder is fresh, so a settings file here could only come from start-up or from the
  // two choosers that changed nothing.
  EXPECT_FALSE(std::filesystem::exists(ConfFile()));
  // Chosen: stored and written.
  ctx_.ScriptDirectory(std::string("/chosen/out"));
  EXPECT_EQ(Choosers(*config).SetOutDir(), "/chosen/out");
  EXPECT_EQ(config->Settings()->OutDir, "/chosen/out");
  EXPECT_TRUE(
      ctx_.HasLog(LogLevel::kInfo, "set output directory: /chosen/out"));
  // The whole file is compared, so a choice may alter the output folder and nothing else in the
  // record; the version is written empty, unlike in the golden text.
  EXPECT_EQ(ReadConf(),
            Replaced(Golden("defaults"),
                     {{R"("outDir":")" + Home() + R"(/Brevalo")",
                       R"("outDir":"/chosen/out")"},
                      {R"("version":"v1.1.9")", R"("version":"")"}}));

  // Every chooser starts in the output folder of that moment, hidden files
  // not shown.
  auto options = ctx_.dialog_options();
  // Failed, cancelled and completed dialogs each leave their options behind, hence three. The
  // assertion also guards the indexing below.
  ASSERT_EQ(options.size(), 3u);
  EXPECT_EQ(options[0].default_directory, start);
  EXPECT_FALSE(options[0].show_hidden_files);
}

// Same three outcomes as for the output folder, but starting from a path already set, so that
// falling back to the current value differs from returning an empty string.
TEST_F(ConfigTest, SetLibvipsCmdPath) {
  auto config = Make();
  ASSERT_TRUE(
      config->SetConfig(R"({"outDir":"/o","libvipscmdpath":"/usr/bin/vips"})"));

  ctx_.ScriptFile(Fail("no display"));
  EXPECT_EQ(Choosers(*config).SetLibvipsCmdPath(), "/usr/bin/vips");
  EXPECT_TRUE(
      ctx_.HasLog(LogLevel::kError, "failed to open file dialog: no display"));
  ctx_.ScriptFile(std::string());
  EXPECT_EQ(Choosers(*config).SetLibvipsCmdPath(), "/usr/bin/vips");
  ctx_.ScriptFile(std::string("/opt/vips/bin/vips"));
  EXPECT_EQ(Choosers(*config).SetLibvipsCmdPath(), "/opt/vips/bin/vips");
  EXPECT_TRUE(
      ctx_.HasLog(LogLevel::kInfo, "set output file: /opt/vips/bin/vips"));
  // Only this key is looked up, since the output folder was changed too and the rest of the file
  // is not at issue here.
  EXPECT_NE(ReadConf().find(R"("libvipscmdpath":"/opt/vips/bin/vips")"),
            std::string::npos);
  // The chooser starts in the output folder, not at the tool.
  for (const auto& o : ctx_.dialog_options())
    EXPECT_EQ(o.default_directory, "/o");
}

TEST_F(ConfigTest, ChoiceThatCannotBeWrittenStaysInForce) {
  // A regular file stands where the settings folder's parent should be, so the folder cannot be
  // made and every write fails.
  std::string file = home_.Write("plain", "");
  ::testing::internal::CaptureStdout();
  // Built by hand because Make always uses the fixture's own folder; start-up output is captured
  // in the same way.
  auto config = Config::NewConfig(localstore::LocalStore(file + "/Brevalo"));
  ::testing::internal::GetCapturedStdout();
  config->SetContext(&ctx_);

  ctx_.ScriptDirectory(std::string("/new/out"));
  // The new value is returned although the write failed: the choice holds in memory for this run.
  EXPECT_EQ(Choosers(*config).SetOutDir(), "/new/out");
  ctx_.ScriptFile(std::string("/new/vips"));
  EXPECT_EQ(Choosers(*config).SetLibvipsCmdPath(), "/new/vips");

  int error_lines = 0, info_lines = 0;
  for (const auto& line : ctx_.logs()) {
    // Other lines, such as those announcing the choice, are skipped so that only write failures
    // are counted.
    if (!line.message.starts_with("failed to store config: ")) continue;
    if (line.level == LogLevel::kError) ++error_lines;
    if (line.level == LogLevel::kInfo) ++info_lines;
  }
  // Each failed write is said once, by the store, as an error.
  EXPECT_EQ(error_lines, 2);
  // A second report of the same failure at info level would show up here.
  EXPECT_EQ(info_lines, 0);
}

TEST_F(ConfigTest, GetOpenMultipleFilesDialog) {
  auto config = Make();
  ctx_.ScriptFiles(Fail("no display"));
  // Failure and cancelling both give an empty list; only the log tells them apart.
  EXPECT_TRUE(Choosers(*config).GetOpenMultipleFilesDialog().empty());
  EXPECT_TRUE(
      ctx_.HasLog(LogLevel::kError, "failed to open file dialog: no display"));
  ctx_.ScriptFiles(std::vector<std::string>{});
  EXPECT_TRUE(Choosers(*config).GetOpenMultipleFilesDialog().empty());
  // Deliberately out of alphabetical order: the chosen order must come back unsorted.
  ctx_.ScriptFiles(std::vector<std::string>{"/b.png", "/a.jpg"});
  EXPECT_EQ(Choosers(*config).GetOpenMultipleFilesDialog(),
            (std::vector<std::string>{"/b.png", "/a.jpg"}));
  // Picking source files is not a setting, so nothing is stored.
  EXPECT_FALSE(std::filesystem::exists(ConfFile()));
  EXPECT_EQ(ctx_.dialog_options().back().default_directory,
            config->Settings()->OutDir);
}

TEST_F(ConfigTest, OpenOutputDirHandsTheFolderToTheShell) {
  auto config = Make();
  config->OpenOutputDir();
  EXPECT_EQ(ctx_.urls(), (std::vector<std::string>{Home() + "/Brevalo"}));
}

}  // namespace
}  // namespace brevalo::config
