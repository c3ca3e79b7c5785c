// The engine driver against a fake tool that records its arguments: the
// exact save and thumbnail command lines, the help-query cache, the header
// probe and the logs.
#include "backend/engine/libvips.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

#include "backend/engine/engine_fixture.h"
#include "support/fake_vips.h"

namespace brevalo::testing {
namespace {

using Args = std::vector<std::string>;
using shell::LogLevel;

// A help text that names every option of every save operation.
constexpr const char* kAllOptions =
    "   Q - quality\n   quant-table\n   interlace\n   optimize-coding\n"
    "   trellis-quant\n   overshoot-deringing\n   optimize-scans\n"
    "   compression\n   filter\n   palette\n   dither\n   bitdepth\n"
    "   effort\n   keep\n   lossless\n   preset\n   smart-subsample\n"
    "   near-lossless\n   alpha-q\n   min-size\n   kmin\n   kmax\n"
    "   mixed\n   interframe-maxerror\n   interpalette-maxerror\n   reuse\n"
    "   predictor\n   tile\n   tile-width\n   tile-height\n   pyramid\n"
    "   miniswhite\n   resunit\n   xres\n   yres\n   bigtiff\n"
    "   properties\n   region-shrink\n   level\n   depth\n   subifd\n"
    "   premultiply\n   subsample-mode\n   encoder\n   tier\n   distance\n";

// The text has no n-pages line, which is how a still source looks to the driver's page probe.
constexpr const char* kStillHeader = "width: 640\nheight: 480\n";
// An n-pages value above zero makes the driver ask for all pages, so rows with this header expect
// the [n=-1] suffix on the source.
constexpr const char* kPagesHeader = "width: 640\nheight: 480\nn-pages: 3\n";

// Puts a space before the first argument and after the last one, as the logged command has them:
// {"a", "b"} gives " a b ". The log comparison is exact, so both outer spaces matter.
std::string Joined(const Args& args) {
  std::string text = " ";
  for (const auto& a : args) text += a + " ";
  return text;
}

// Looks at the direct entries of dir, not at subfolders. That is enough because Normalised checks
// that the staged file lies in the destination's own folder.
bool HasStagedFiles(const std::filesystem::path& dir) {
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().filename().string().starts_with(".brevalo-tmp-")) {
      return true;
    }
  }
  return false;
}

// Checks that staged names the temporary output beside destination and
// returns a copy of args with it replaced by "DST" and source by "SRC".
Args Normalised(Args args, const std::string& source,
                const std::string& destination, size_t dest_index) {
  // Matches the source as a prefix, so that a page suffix survives the replacement: source_
  // followed by [n=-1] becomes "SRC[n=-1]".
  for (auto& a : args) {
    if (a.starts_with(source)) a = "SRC" + a.substr(source.size());
  }
  // at() throws on a command that is too short, which fails the test instead of reading past the
  // end of the list.
  std::filesystem::path staged = args.at(dest_index);
  std::filesystem::path dest = destination;
  // Sharing a folder means sharing a file system, so the finished file can replace the destination
  // by a rename, without a copy that could stop halfway.
  EXPECT_EQ(staged.parent_path(), dest.parent_path());
  std::string name = staged.filename().string();
  EXPECT_TRUE(name.starts_with(".brevalo-tmp-")) << name;
  // Ending in the full destination name keeps its extension. The thumbnail command depends on
  // that, since vips picks the output format from the file name there.
  EXPECT_TRUE(name.ends_with("-" + dest.filename().string())) << name;
  // The slot is overwritten by position, because the middle part of the staged name is not known
  // to the test.
  args[dest_index] = "DST";
  return args;
}

// Gives each test its own fake tool, output folder and started driver, so recorded calls, logs and
// cached help texts do not leak from one test to the next. By default the tool supports every
// option and reports a still source.
class DriverTest : public ::testing::Test {
 protected:
  DriverTest() : engine_(fake_.tool()) {
    fake_.SetHelp(kAllOptions);
    fake_.SetHeader(kStillHeader);
    source_ = out_.Write("brevalo.abc123.jpg", "source bytes");
  }

  // The save calls recorded so far (program name dropped).
  std::vector<Args> SaveCalls() {
    // Help queries are dropped by length: they record two words, such as "vips jpegsave", while a
    // save has at least four. A thumbnail call is also longer than two words and would be
    // included, so tests that make both must pick the entry they mean.
    std::vector<Args> saves;
    for (auto call : fake_.Calls()) {
      if (call[0] == "vips" && call.size() > 2) {
        saves.push_back(Args(call.begin() + 1, call.end()));
      }
    }
    return saves;
  }

  // Must stay declared before engine_, whose constructor takes the tool path from it. Members are
  // built in declaration order, whatever the initialiser list says.
  FakeVips fake_;
  TempDir out_;
  EngineFixture engine_;
  std::string source_;
};

// One row of the defaults table: a target and a header reply go in, and the full argument list, in
// order, and the opening log line must come out.
struct WorkedList {
  std::string target;
  std::string destination;  // file name in the output folder
  std::string header;       // what the header program prints
  Args expected;
  std::string start_log;
};

// Pins the whole command line of each target at default settings. Order counts, because the lists
// are compared element by element. The two still webp rows show that a missing n-pages and an
// n-pages of 0 are treated alike.
TEST_F(DriverTest, SaveCommandsAtDefaults) {
  const std::vector<WorkedList> cases = {
      {"jpeg",
       "a.jpeg",
       kStillHeader,
       {"jpegsave", "SRC", "DST", "--Q", "75", "--quant-table", "3",
        "--optimize-coding"},
       "【转换】JPEG..."},
      {"jpg",
       "a.jpg",
       kStillHeader,
       {"jpegsave", "SRC", "DST", "--Q", "75", "--quant-table", "3",
        "--optimize-coding"},
       "【转换】JPEG..."},
      {"png",
       "a.png",
       kStillHeader,
       {"pngsave", "SRC", "DST", "--compression", "9", "--filter", "none",
        "--palette", "--Q", "75", "--dither", "1", "--bitdepth", "8",
        "--effort", "7", "--keep", "none"},
       "【转换】PNG..."},
      {"webp",
       "a.webp",
       kStillHeader,
       {"webpsave", "SRC", "DST", "--Q", "80", "--smart-subsample", "--alpha-q",
        "100", "--min-size", "--kmin", "0", "--kmax", "0", "--effort", "4",
        "--mixed", "--keep", "none"},
       "【转换】WebP..."},
      {"webp",
       "a.webp",
       "n-pages: 0\n",
       {"webpsave", "SRC", "DST", "--Q", "80", "--smart-subsample", "--alpha-q",
        "100", "--min-size", "--kmin", "0", "--kmax", "0", "--effort", "4",
        "--mixed", "--keep", "none"},
       "【转换】WebP..."},
      {"webp",
       "a.webp",
       kPagesHeader,
       {"webpsave", "SRC[n=-1]", "DST", "--Q", "80", "--smart-subsample",
        "--alpha-q", "100", "--min-size", "--kmin", "0", "--kmax", "0",
        "--effort", "4", "--mixed", "--keep", "none"},
       "【转换】WebP..."},
      {"gif",
       "a.gif",
       kPagesHeader,
       {"gifsave", "SRC[n=-1]", "DST", "--dither", "1", "--bitdepth", "6",
        "--effort", "7", "--interframe-maxerror", "32",
        "--interpalette-maxerror", "32", "--reuse", "--keep", "none"},
       "【转换】GIF..."},
      // A still source (no pages) must not get the all-pages suffix.
      {"gif",
       "a.gif",
       kStillHeader,
       {"gifsave", "SRC", "DST", "--dither", "1", "--bitdepth", "6", "--effort",
        "7", "--interframe-maxerror", "32", "--interpalette-maxerror", "32",
        "--reuse", "--keep", "none"},
       "【转换】GIF..."},
      {"tiff",
       "a.tiff",
       kStillHeader,
       {"tiffsave", "SRC", "DST", "--Q", "80", "--tile-width", "256",
        "--tile-height", "256", "--bitdepth", "8", "--xres", "1.000000",
        "--yres", "1.000000", "--level", "0"},
       "【转换】TIFF..."},
      {"avif",
       "a.avif",
       kStillHeader,
       {"heifsave", "SRC", "DST", "--Q", "40", "--bitdepth", "8", "--effort",
        "4", "--subsample-mode", "off", "--keep", "none"},
       "【转换】Avif..."},
      {"heif",
       "a.heif",
       kStillHeader,
       {"heifsave", "SRC", "DST", "--Q", "40", "--bitdepth", "8",
        "--compression", "hevc", "--effort", "4", "--subsample-mode", "off",
        "--encoder", "auto", "--keep", "none"},
       "【转换】HEIF..."},
      {"jp2",
       "a.jp2",
       kStillHeader,
       {"jp2ksave", "SRC", "DST", "--tile-width", "256", "--tile-height", "256",
        "--Q", "75", "--subsample-mode", "off", "--keep", "none"},
       "【转换】JPEG2000..."},
      {"jxl",
       "a.jxl",
       kStillHeader,
       {"jxlsave", "SRC", "DST", "--tier", "2", "--distance", "2", "--effort",
        "9", "--Q", "75", "--keep", "none"},
       "【转换】JPEG-XL..."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target + " " + c.header);
    // A new tool and driver for each row, shadowing the fixture's, keep the counts below exact:
    // one save and one help query, even where two rows use the same operation.
    FakeVips fake;
    fake.SetHelp(kAllOptions);
    fake.SetHeader(c.header);
    EngineFixture engine(fake.tool());
    TempDir out;
    std::string dest = out.file(c.destination);

    ASSERT_TRUE(
        engine.driver().ConvertFileToTargetFormat(source_, c.target, dest));

    std::vector<Args> saves;
    for (auto call : fake.Calls()) {
      if (call[0] == "vips" && call.size() > 2) {
        saves.push_back(Args(call.begin() + 1, call.end()));
      }
    }
    ASSERT_EQ(saves.size(), 1u);
    // Index 2 is the output path, since SaveCalls-style lists start at the operation: operation,
    // source, output, options.
    EXPECT_EQ(Normalised(saves[0], source_, dest, 2), c.expected);
    // The logged command is the argument list as run, without the tool.
    EXPECT_TRUE(engine.ctx().HasLog(LogLevel::kInfo,
                                    "【转换】执行命令: " + Joined(saves[0])));
    EXPECT_TRUE(engine.ctx().HasLog(LogLevel::kInfo, c.start_log));
    // expected[0] is the operation name, the single argument of a help query. A new driver has to
    // ask for it once before it can choose options.
    EXPECT_EQ(fake.HelpQueries(c.expected[0]), 1u);  // help query
    // The fake writes "out" to the path it was given, which was the staged one. Finding that text
    // at dest proves that the staged file was moved there.
    EXPECT_EQ(TempDir::Read(dest), "out");
    EXPECT_FALSE(HasStagedFiles(out.path()));
  }
}

// Checks the log lines of one conversion, above all that the logged command starts at the
// operation and does not reveal the configured tool path.
TEST_F(DriverTest, LogsPathsAndCommandWithoutTool) {
  std::string dest = out_.file("a.jpg");
  ASSERT_TRUE(engine_.driver().ConvertFileToTargetFormat(source_, "jpg", dest));
  const auto& ctx = engine_.ctx();
  EXPECT_TRUE(ctx.HasLog(LogLevel::kInfo, "【转换】临时路径: " + source_));
  EXPECT_TRUE(ctx.HasLog(LogLevel::kInfo, "【转换】保存路径: " + dest));
  EXPECT_TRUE(ctx.HasLog(LogLevel::kInfo, "【转换】文件类型: jpg"));
  bool found = false;
  for (const auto& line : ctx.logs()) {
    if (!line.message.starts_with("【转换】执行命令: ")) continue;
    found = true;
    // strlen counts bytes, as substr does, so the cut is right although the prefix consists of
    // multi-byte characters.
    std::string list = line.message.substr(strlen("【转换】执行命令: "));
    EXPECT_TRUE(list.starts_with(" jpegsave ")) << list;
    EXPECT_TRUE(list.ends_with(" --optimize-coding ")) << list;
    EXPECT_EQ(list.find(fake_.tool()), std::string::npos) << list;
  }
  // Without this flag the loop would pass when no command line was logged at all.
  EXPECT_TRUE(found);
}

TEST_F(DriverTest, HelpTextIsAskedOncePerBuilderAndSettingsAreReadEachTime) {
  ASSERT_TRUE(engine_.driver().ConvertFileToTargetFormat(source_, "jpg",
                                                         out_.file("1.jpg")));
  // Changes the settings under a running driver. The next save must use 90, while the help text
  // stays cached: only the record is read again.
  engine_.Update([](config::App& app) { app.JpgOption.Q = 90; });
  ASSERT_TRUE(engine_.driver().ConvertFileToTargetFormat(source_, "jpeg",
                                                         out_.file("2.jpg")));
  // The targets jpg and jpeg share one builder and therefore one cached help text, so two saves
  // cost one query.
  EXPECT_EQ(fake_.HelpQueries("jpegsave"), 1u);
  auto saves = SaveCalls();
  ASSERT_EQ(saves.size(), 2u);
  // In a recorded save, 0 is the operation, 1 the source, 2 the output, 3 the first option name
  // and 4 its value.
  EXPECT_EQ(saves[0][4], "75");
  EXPECT_EQ(saves[1][3], "--Q");
  EXPECT_EQ(saves[1][4], "90");

  // AVIF and HEIF run the same operation but keep their own caches.
  for (const char* target : {"avif", "heif", "avif", "heif"}) {
    ASSERT_TRUE(engine_.driver().ConvertFileToTargetFormat(
        source_, target, out_.file(std::string("x.") + target)));
  }
  // Four saves make two queries: one for each builder, with the second round served from the
  // caches.
  EXPECT_EQ(fake_.HelpQueries("heifsave"), 2u);
}

TEST_F(DriverTest, FailedHelpQuerySavesWithoutOptionsAndAsksAgain) {
  // The text does name the JPEG options, but the exit status of 1 makes the query fail. The driver
  // must then ignore the text and still save, with no options.
  fake_.SetHelp("Q quant-table optimize-coding", 1);
  std::string dest = out_.file("a.jpg");
  ASSERT_TRUE(engine_.driver().ConvertFileToTargetFormat(source_, "jpg", dest));
  ASSERT_TRUE(engine_.driver().ConvertFileToTargetFormat(source_, "avif",
                                                         out_.file("a.avif")));
  auto saves = SaveCalls();
  ASSERT_EQ(saves.size(), 2u);
  EXPECT_EQ(Normalised(saves[0], source_, dest, 2),
            (Args{"jpegsave", "SRC", "DST"}));
  // Operation, source and output remain, with no options after them.
  EXPECT_EQ(saves[1].size(), 3u);
  EXPECT_TRUE(engine_.ctx().HasLog(LogLevel::kInfo,
                                   "【检查】jpegsave optional 参数失败"));
  EXPECT_TRUE(engine_.ctx().HasLog(LogLevel::kInfo,
                                   "【检查】Avifsave optional 参数失败"));

  // With help working again, the next save must ask a second time: a failed answer is not cached,
  // or one bad start would strip the options from all later saves.
  fake_.SetHelp("Q quant-table optimize-coding");
  ASSERT_TRUE(engine_.driver().ConvertFileToTargetFormat(source_, "jpg", dest));
  EXPECT_EQ(fake_.HelpQueries("jpegsave"), 2u);
  // Three fixed words, then "--Q 75", "--quant-table 3" and "--optimize-coding" make 3 + 2 + 2 + 1
  // = 8.
  EXPECT_EQ(SaveCalls().back().size(), 8u);
}

// An unknown target is reported as success although no file is written, so a caller cannot take
// success as proof of an output. The match is case-sensitive: "JPG" has no builder, while "jpg"
// does.
TEST_F(DriverTest, TargetWithoutBuilderSucceedsWithoutRunning) {
  for (const char* target : {"bmp", "pdf", "svg", "magick", "JPG", ""}) {
    SCOPED_TRACE(target);
    std::string dest = out_.file(std::string("a.") + target);
    EXPECT_TRUE(
        engine_.driver().ConvertFileToTargetFormat(source_, target, dest));
    EXPECT_FALSE(std::filesystem::exists(dest));
  }
  EXPECT_TRUE(engine_.ctx().HasLog(LogLevel::kInfo, "【转换】未知格式..."));
  EXPECT_TRUE(fake_.Calls().empty());
}

TEST_F(DriverTest, FailedSaveLeavesExistingDestinationUntouched) {
  // Overwrite mode: the destination is the user's original.
  std::string dest = out_.Write("photo.jpg", "ORIGINAL");
  fake_.SetRunStatus(1);
  auto status =
      engine_.driver().ConvertFileToTargetFormat(source_, "jpg", dest);
  ASSERT_FALSE(status);
  // The fake printed nothing here, so the exit status is all there is to report.
  EXPECT_EQ(status.error().text(), "exit status 1");
  EXPECT_TRUE(
      engine_.ctx().HasLog(LogLevel::kInfo, "【转换】失败: exit status 1"));
  EXPECT_EQ(TempDir::Read(dest), "ORIGINAL");
  EXPECT_FALSE(HasStagedFiles(out_.path()));

  fake_.SetRunStatus(0);
  ASSERT_TRUE(engine_.driver().ConvertFileToTargetFormat(source_, "jpg", dest));
  EXPECT_EQ(TempDir::Read(dest), "out");
  struct stat st;
  ASSERT_EQ(stat(dest.c_str(), &st), 0);
  // The mask can be read only by setting it, hence the second call, which puts it back at once. It
  // belongs to the whole process.
  mode_t mask = umask(0);
  umask(mask);
  // The result must have the permissions of an ordinarily created file: with a mask of 022 that is
  // 0644. A staged file left at a private 0600 would fail here.
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
}

// A failed save fails with what the tool printed about it: its last error
// lines, without GLib's log lines (only a log line's message when nothing
// else was printed), naming the destination where the tool named the
// staged file.
TEST_F(DriverTest, FailedSaveSaysWhatTheToolPrinted) {
  const std::string dest = out_.file("photo.webp");
  const std::string warning =
      "(vips:4242): VIPS-WARNING **: 21:49:04.418: not enough data\n\n";
  struct Case {
    std::string printed, failure;
  };
  // The rows cover, in order: silence, real errors after log lines, log lines alone, the staged
  // path replaced by dest with "\r\n" handled and lines joined by "; ", and a long output, of
  // which the last four lines are kept, so "a" is dropped.
  const Case cases[] = {
      {"", "exit status 1"},
      {warning + warning + "webpsave: image too large\n",
       "webpsave: image too large"},
      {"(vips:1): GLib-GObject-CRITICAL **: 10:00:00.000: g_object_ref: "
       "assertion failed\n",
       "g_object_ref: assertion failed"},
      {"@3: unable to open for write\r\nunix error: No space left on device\n",
       dest +
           ": unable to open for write; unix error: No space left on device"},
      {"a\nb\nc\nd\ne\n", "b; c; d; e"},
  };
  fake_.SetRunStatus(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.printed);
    fake_.SetRunOutput(c.printed);
    auto status =
        engine_.driver().ConvertFileToTargetFormat(source_, "webp", dest);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().text(), c.failure);
    EXPECT_EQ(status.error().code(), "engineFailed");
  }
  // Thumbnails must report failures by the same rules as saves: the log line goes and the tool's
  // own message stays.
  fake_.SetRunOutput(warning + "thumbnail: no such size\n");
  auto thumb = engine_.driver().GeneImageThumbnail(source_, dest, "webp", 10,
                                                   10, config::kFit);
  ASSERT_FALSE(thumb);
  EXPECT_EQ(thumb.error().text(), "thumbnail: no such size");
}

TEST_F(DriverTest, MissingOutputFolderFailsBeforeRunning) {
  auto status = engine_.driver().ConvertFileToTargetFormat(
      source_, "jpg", out_.file("missing/a.jpg"));
  EXPECT_FALSE(status);
  EXPECT_TRUE(engine_.ctx().HasLogPrefix(LogLevel::kInfo, "【转换】失败: "));
  // Looks at saves alone, so a help query made before the folder problem is noticed would not
  // break the test.
  EXPECT_TRUE(SaveCalls().empty());
}

struct ThumbnailCase {
  int64_t width, height, strategy;
  Args tail;  // the arguments after source and destination
};

// A side of zero or less becomes 10000000, a bound so large that the other side decides the size:
// 300x0 runs as "300 --height 10000000". Strategy 0 crops at the centre, 1 only shrinks, 2 crops
// by attention, and an unknown value such as 7 adds no flag.
TEST_F(DriverTest, ThumbnailCommands) {
  const std::vector<ThumbnailCase> cases = {
      {400, 400, 0, {"400", "--height", "400", "--crop", "centre"}},
      {400, 400, 1, {"400", "--height", "400", "--size", "down"}},
      {400, 400, 2, {"400", "--height", "400", "--crop", "attention"}},
      {300, 0, 0, {"300", "--height", "10000000"}},
      {0, 300, 2, {"10000000", "--height", "300"}},
      {300, -1, 1, {"300", "--height", "10000000", "--size", "down"}},
      {400, 300, 7, {"400", "--height", "300"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(fmt::format("{}x{} {}", c.width, c.height, c.strategy));
    // The fake keeps recording across rows, so the count of one below needs a clean list each
    // time.
    fake_.ClearCalls();
    std::string dest = out_.file("a_400x400.jpg");
    ASSERT_TRUE(engine_.driver().GeneImageThumbnail(
        source_, dest, "jpg", c.width, c.height, c.strategy));
    auto calls = fake_.Calls();
    ASSERT_EQ(calls.size(), 1u);  // no probe for a JPEG target
    // Unlike the save lists, this one keeps the program name, which moves the output path to index
    // 3.
    Args expected = {"vips", "thumbnail", "SRC", "DST"};
    expected.insert(expected.end(), c.tail.begin(), c.tail.end());
    EXPECT_EQ(Normalised(calls[0], source_, dest, 3), expected);
    EXPECT_EQ(TempDir::Read(dest), "out");
  }
  // Logs pile up over all rows. The sides are logged as requested, 0 and -1, not as the large
  // bound that replaces them on the command line.
  EXPECT_TRUE(engine_.ctx().HasLog(LogLevel::kInfo, "【调整】path:" + source_));
  EXPECT_TRUE(engine_.ctx().HasLog(LogLevel::kInfo, "【调整】width:0"));
  EXPECT_TRUE(engine_.ctx().HasLog(LogLevel::kInfo, "【调整】height:-1"));
  EXPECT_TRUE(engine_.ctx().HasLog(LogLevel::kInfo, "【调整】strategy:7"));
}

// With neither side given there is nothing to scale to, so the request fails before a process
// starts. The "driver:" prefix sets such refusals apart from the tool's own messages.
TEST_F(DriverTest, ThumbnailWithoutAnySideIsRefused) {
  auto status = engine_.driver().GeneImageThumbnail(
      source_, out_.file("a_0x0.jpg"), "jpg", 0, 0, 0);
  ASSERT_FALSE(status);
  EXPECT_TRUE(status.error().text().starts_with("driver:"));
  EXPECT_TRUE(fake_.Calls().empty());
}

TEST_F(DriverTest, FailedThumbnailKeepsDestination) {
  std::string dest = out_.Write("a_300x0.jpg", "EARLIER");
  fake_.SetRunStatus(2);
  auto status =
      engine_.driver().GeneImageThumbnail(source_, dest, "jpg", 300, 0, 0);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().text(), "exit status 2");
  EXPECT_EQ(TempDir::Read(dest), "EARLIER");
  EXPECT_FALSE(HasStagedFiles(out_.path()));
}

// One row runs a thumbnail and then a save on the same source. The two are expected separately,
// because the thumbnail's strategy can rule out all pages while the save still keeps them.
struct PagesCase {
  std::string target;
  std::string header;
  int header_status;
  int64_t strategy;  // of the thumbnail
  int thumbnail_probes;
  bool thumbnail_suffix;
  bool save_probed;
  bool save_suffix;
};

// The suffix depends on n-pages being present and above zero, not above one: "n-pages: 1" still
// gets it. Only gif and webp targets probe, and a failed probe counts as a still source without
// failing the conversion.
TEST_F(DriverTest, AllPagesSuffixFollowsTheHeaderProbe) {
  const std::vector<PagesCase> cases = {
      {"gif", kPagesHeader, 0, 1, 1, true, true, true},
      {"gif", "n-pages: 1\n", 0, 1, 1, true, true, true},
      // A JPEG has no n-pages.
      {"gif", kStillHeader, 0, 1, 1, false, true, false},
      {"webp", kPagesHeader, 0, 1, 1, true, true, true},
      {"webp", "n-pages: 0\n", 0, 1, 1, false, true, false},
      {"webp", kPagesHeader, 1, 1, 1, false, true, false},  // probe failed
      // A cropped variant is made from the first frame only.
      {"webp", kPagesHeader, 0, 0, 0, false, true, true},
      {"gif", kPagesHeader, 0, 2, 0, false, true, true},
      {"png", kPagesHeader, 0, 1, 0, false, false, false},
      {"tiff", kPagesHeader, 0, 1, 0, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target + " " + c.header);
    fake_.ClearCalls();
    fake_.SetHeader(c.header, c.header_status);
    std::string dest = out_.file("t." + c.target);
    ASSERT_TRUE(engine_.driver().GeneImageThumbnail(source_, dest, c.target,
                                                    100, 100, c.strategy));
    auto probes = fake_.Calls("vipsheader", source_);
    ASSERT_EQ(probes.size(), static_cast<size_t>(c.thumbnail_probes));
    if (!probes.empty()) {
      EXPECT_EQ(probes[0], (Args{"vipsheader", source_, "-a"}));
    }
    auto thumbs = fake_.Calls("vips", "thumbnail");
    ASSERT_EQ(thumbs.size(), 1u);
    // Index 2 is the source, after the program name and "thumbnail".
    EXPECT_EQ(thumbs[0][2], c.thumbnail_suffix ? source_ + "[n=-1]" : source_);

    ASSERT_TRUE(
        engine_.driver().ConvertFileToTargetFormat(source_, c.target, dest));
    // Not cached: the save probes again.
    EXPECT_EQ(fake_.Calls("vipsheader", source_).size(),
              probes.size() + (c.save_probed ? 1 : 0));
    auto saves = SaveCalls();
    ASSERT_FALSE(saves.empty());
    // SaveCalls also returns the thumbnail command, which is longer than two words. The save ran
    // after it, so it is the last entry, and its source is at index 1.
    EXPECT_EQ(saves.back()[1], c.save_suffix ? source_ + "[n=-1]" : source_);
  }
  EXPECT_TRUE(
      engine_.ctx().HasLog(LogLevel::kInfo, "【检查】isAnimatedWebp 失败"));
  EXPECT_TRUE(engine_.ctx().HasLog(LogLevel::kInfo, "【检查】是否为动图..."));
  // The probe's whole output is appended to the log text, so this line shows that the header was
  // really read.
  EXPECT_TRUE(engine_.ctx().HasLog(
      LogLevel::kInfo, std::string("【检查】是否为动图...") + kPagesHeader));
}

TEST_F(DriverTest, VersionIsTheToolsOutput) {
  // The text is passed on untrimmed, with its newline, so a caller that displays it has to deal
  // with that.
  EXPECT_EQ(engine_.driver().CheckVipsVersion(), "vips-8.14.1-fake\n");

  EngineFixture wrong("/nonexistent/vips");
  EXPECT_EQ(wrong.driver().CheckVipsVersion(), "");
  EXPECT_TRUE(
      wrong.ctx().HasLog(LogLevel::kInfo, "vips not found:/nonexistent/vips"));
}

// Without a configured tool each call ends in its own way: the version is empty, the temporary
// file succeeds with an empty path, and conversions fail. A caller of CreateTempFile must
// therefore check for an empty path as well as for an error.
TEST_F(DriverTest, EmptyToolPathRunsNothing) {
  EngineFixture engine("");
  EXPECT_EQ(engine.driver().CheckVipsVersion(), "");
  EXPECT_TRUE(engine.ctx().HasLog(LogLevel::kInfo, "vips not found:"));

  auto temp = engine.driver().CreateTempFile("bytes", "jpg");
  ASSERT_TRUE(temp);
  EXPECT_EQ(*temp, "");
  EXPECT_TRUE(engine.ctx().HasLog(LogLevel::kInfo, "vips not found"));

  auto save = engine.driver().ConvertFileToTargetFormat(source_, "jpg",
                                                        out_.file("a.jpg"));
  ASSERT_FALSE(save);
  EXPECT_TRUE(save.error().text().starts_with("driver:"));
  auto thumb = engine.driver().GeneImageThumbnail(source_, out_.file("b.jpg"),
                                                  "gif", 10, 10, 0);
  ASSERT_FALSE(thumb);
  EXPECT_TRUE(thumb.error().text().starts_with("driver:"));
  EXPECT_FALSE(std::filesystem::exists(out_.file("a.jpg")));
}

// PATH belongs to the whole process, so it is put back before the test ends. The checks in between
// are EXPECT, because an ASSERT would return early and leave later tests with the changed path.
TEST_F(DriverTest, FindsVipsOnTheSearchPath) {
  std::string saved = getenv("PATH") ? getenv("PATH") : "";
  // The folder that does not exist comes first, so the search has to go on past a useless entry to
  // find the tool.
  setenv("PATH", ("/nonexistent:" + fake_.dir().path().string()).c_str(), 1);
  EXPECT_EQ(engine_.driver().CheckVipsExist(), fake_.tool());
  TempDir empty;
  setenv("PATH", empty.path().c_str(), 1);
  EXPECT_EQ(engine_.driver().CheckVipsExist(), "");
  setenv("PATH", saved.c_str(), 1);
  EXPECT_TRUE(engine_.ctx().HasLog(LogLevel::kInfo, "vips not found"));
}

// Counts how many runs overlap; help queries answer with every option name.
class CountingRunner : public libvips::ProcessRunner {
 public:
  libvips::RunResult Run(const std::string& program, const Args& args,
                         const libvips::RunLimits&) override {
    int now = ++active_;
    // Raises the recorded maximum without a lock. A failed exchange reloads seen, so the loop ends
    // once this thread has stored now or another has stored a value at least as high.
    for (int seen = most_;
         now > seen && !most_.compare_exchange_weak(seen, now);) {
    }
    // Keeps each run open long enough for others to overlap it; instant runs could hide a gate
    // that lets too many through.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    --active_;
    std::lock_guard lock(mu_);
    runs_.push_back(program);
    // A help query passes the operation name as its single argument; the other runs made here pass
    // more.
    if (args.size() == 1) return {kAllOptions, {}};
    if (program.ends_with("header")) return {kPagesHeader, {}};
    return {"", {}};
  }
  int most() const { return most_; }
  size_t runs() {
    std::lock_guard lock(mu_);
    return runs_.size();
  }

 private:
  std::atomic<int> active_ = 0;
  std::atomic<int> most_ = 0;
  std::mutex mu_;
  std::vector<std::string> runs_;
};

// Sixteen threads compete for two slots. Strategy 1 with gif and webp targets makes both the
// thumbnail and the save probe first, so probes, help queries and image work all have to pass the
// gate.
TEST(DriverConcurrency, EveryToolRunPassesTheGate) {
  auto runner = std::make_shared<CountingRunner>();
  EngineFixture engine("/fake/vips", runner, 2);
  TempDir out;
  std::vector<std::thread> workers;
  for (int i = 0; i < 16; ++i) {
    workers.emplace_back([&, i] {
      std::string target = i % 2 ? "webp" : "gif";
      std::string dest = out.file(fmt::format("{}.{}", i, target));
      EXPECT_TRUE(engine.driver().GeneImageThumbnail("/src.gif", dest, target,
                                                     100, 0, 1));
      EXPECT_TRUE(
          engine.driver().ConvertFileToTargetFormat("/src.gif", target, dest));
    });
  }
  for (auto& w : workers) w.join();
  EXPECT_LE(runner->most(), 2);
  // 16 probes and thumbnails, 16 probes and saves, and a help query or two
  // per builder.
  EXPECT_GE(runner->runs(), 66u);
  // The fixed part is 16 x 4 = 64 runs. Each of the two builders adds one help query, or two when
  // both slots ask before the first answer is cached, giving 66 to 68.
  EXPECT_LE(runner->runs(), 68u);
}

// Holds every gated run until released; answers time-limited runs at once
// and remembers their limits.
class HoldingRunner : public libvips::ProcessRunner {
 public:
  libvips::RunResult Run(const std::string&, const Args&,
                         const libvips::RunLimits& limits) override {
    std::unique_lock lock(mu_);
    // A time limit is what tells a version check from image work here, so a check sent without one
    // would be held and fail the test.
    if (limits.time) {
      limits_.push_back(*limits.time);
      return {"vips-8.14.1-fake\n", {}};
    }
    // This count is not lowered again, so AwaitHeld returns even if it is called after the run has
    // arrived. The wait below gives up the mutex, which lets a version check and Release get in
    // meanwhile.
    ++held_;
    cv_.notify_all();
    // Only a far limit, so that a check wrongly queued behind this run
    // fails the test instead of hanging it.
    if (!cv_.wait_for(lock, std::chrono::minutes(2),
                      [&] { return released_; })) {
      return {"", Fail("never released")};
    }
    return {"", {}};
  }
  void AwaitHeld() {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return held_ > 0; });
  }
  void Release() {
    std::lock_guard lock(mu_);
    // Stays set, so later runs of the same conversion, such as the save after its help query, pass
    // straight through.
    released_ = true;
    cv_.notify_all();
  }
  std::vector<std::chrono::milliseconds> limits() {
    std::lock_guard lock(mu_);
    return limits_;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  int held_ = 0;
  bool released_ = false;
  std::vector<std::chrono::milliseconds> limits_;
};

// The settings page checks the version on every keystroke: the check must
// not queue behind image work holding the gate (nor behind earlier checks
// of programs that never end), and it must carry a limit.
TEST(DriverConcurrency, VersionCheckTakesNoSlotAndHasALimit) {
  auto runner = std::make_shared<HoldingRunner>();
  // With a single slot, one held run fills the gate completely.
  EngineFixture engine("/fake/vips", runner, 1);
  TempDir out;
  std::thread convert([&] {
    (void)engine.driver().ConvertFileToTargetFormat("/src.png", "png",
                                                    out.file("a.png"));
  });
  // Makes sure that the slot is taken before the check starts; otherwise the check could finish
  // first and prove nothing.
  runner->AwaitHeld();
  EXPECT_EQ(engine.driver().CheckVipsVersion(), "vips-8.14.1-fake\n");
  // Exactly one limit must be recorded: the check made one run, and the conversion's own runs
  // carried no limit.
  EXPECT_EQ(runner->limits(),
            std::vector{libvips::Libvips::kVersionCheckLimit});
  // Must come before join, which would otherwise wait for the runner's two-minute limit. The
  // checks above are EXPECT for a similar reason: returning early would destroy a thread that is
  // still joinable and end the whole program.
  runner->Release();
  convert.join();
}

}  // namespace
}  // namespace brevalo::testing
