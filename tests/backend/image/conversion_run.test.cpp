// The conversion run: events, statistics, the restore rule, Cancel and
// overlapping runs, with the real built-in codecs.

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "backend/image/file_manager.h"
#include "backend/image/priority.h"
#include "backend/image/stamp.h"
#include "image_test_util.h"
#include "support/file_age.h"
#include "support/file_size_limit.h"

namespace brevalo::image {
namespace {

using namespace std::chrono_literals;
using testutil::Describe;
using testutil::Services;
using LogLevel = shell::LogLevel;
namespace fs = std::filesystem;

template <typename Cond>
bool Eventually(Cond cond) {
  for (int i = 0; i < 1000; ++i) {
    if (cond()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return cond();
}

// Holds every file's handling at its start until Release.
class Gate {
 public:
  void Enter() {
    std::unique_lock lock(mu_);
    ++entered_;
    cv_.notify_all();
    cv_.wait(lock, [&] { return open_; });
  }
  int entered() const {
    std::lock_guard lock(mu_);
    return entered_;
  }
  void Release() {
    std::lock_guard lock(mu_);
    open_ = true;
    cv_.notify_all();
  }

 private:
  mutable std::mutex mu_;
  std::condition_variable cv_;
  int entered_ = 0;
  bool open_ = false;
};

config::Size Entry(int64_t w, int64_t h, int64_t strategy) {
  config::Size size;
  size.Width = w;
  size.Height = h;
  size.Strategy = strategy;
  return size;
}

int64_t FileSize(const std::string& path) {
  std::error_code ec;
  auto n = fs::file_size(path, ec);
  return ec ? -1 : int64_t(n);
}

TEST(Convert, EmptyRunReportsZeros) {
  Services s;
  const auto before = s.stats->GetStats();
  EXPECT_TRUE(s.manager->Convert().empty());
  auto stats = s.ctx.events("conversion:stat");
  ASSERT_EQ(stats.size(), 1u);
  const auto& data = stats[0].data;
  EXPECT_EQ(data.at("count"), 0);
  EXPECT_EQ(data.at("resizes"), 0);
  EXPECT_EQ(data.at("savings"), 0);
  const auto after = s.stats->GetStats();
  EXPECT_EQ(after.at("imageCount"), before.at("imageCount"));
  EXPECT_EQ(after.at("byteCount"), before.at("byteCount"));
  EXPECT_EQ(
      after.at("timeCount").get<int64_t>(),
      before.at("timeCount").get<int64_t>() + data.at("time").get<int64_t>());
  EXPECT_TRUE(s.ctx.events("conversion:complete").empty());
  // Nothing was converted: the run log has no entry for it.
  EXPECT_FALSE(fs::exists(s.conf_dir + "/runs.json"));
}

// A run's time covers its slowest file: here one held on purpose.
TEST(Convert, TimeCoversAFileHeldOnPurpose) {
  Services s;
  s.Change([](config::App& app) { app.Target = "png"; });
  ASSERT_TRUE(s.manager->HandleFile(
      Describe(s.Source("a.png", testutil::Png(8, 8)), "id", "a", "png")));
  s.manager->SetBeforeHandleHookForTesting(
      [](const File&) { std::this_thread::sleep_for(300ms); });
  const int64_t before = s.stats->GetStats().at("timeCount");
  EXPECT_TRUE(s.manager->Convert().empty());
  auto stat = s.ctx.events("conversion:stat");
  ASSERT_EQ(stat.size(), 1u);
  const int64_t time = stat[0].data.at("time");
  EXPECT_GE(time, 300);
  EXPECT_EQ(s.stats->GetStats().at("timeCount").get<int64_t>(), before + time);
}

// Runs convert on background threads once the file manager is told to, and
// only then.
TEST(Convert, BackgroundWorkersOnlyWhenSet) {
  const auto nice = [] {
    return getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
  };
  for (const bool background : {false, true}) {
    SCOPED_TRACE(background ? "background" : "default");
    Services s;
    s.Change([](config::App& app) { app.Target = "png"; });
    s.manager->SetBackgroundWorkers(background);
    ASSERT_TRUE(s.manager->HandleFile(
        Describe(s.Source("a.png", testutil::Png(8, 8)), "id", "a", "png")));
    std::atomic<int> worker{-100};
    s.manager->SetBeforeHandleHookForTesting(
        [&](const File&) { worker = nice(); });
    EXPECT_TRUE(s.manager->Convert().empty());
    EXPECT_EQ(worker,
              background ? std::min(nice() + kBackgroundNiceStep, 19) : nice());
  }
}

TEST(Convert, ThreeFilesTwoSizesOneFailing) {
  Services s;
  s.Change([](config::App& app) {
    app.Target = "webp";
    app.Sizes = {Entry(20, 0, 1), Entry(10, 10, 0)};
  });
  const std::string jpeg = testutil::Jpeg(64, 48);
  ASSERT_TRUE(s.manager->HandleFile(
      Describe(s.Source("a.jpg", jpeg), "id-a", "a", "jpg")));
  ASSERT_TRUE(s.manager->HandleFile(
      Describe(s.Source("b.png", testutil::Png(40, 40)), "id-b", "b", "png")));
  // A BMP is taken in on the built-in route but cannot be written by it.
  ASSERT_TRUE(s.manager->HandleFile(
      Describe(s.Source("g.bmp", "BM"), "id-g", "g", "bmp")));

  auto errors = s.manager->Convert();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].text(), "文件转换失败 3：g");

  auto stat = s.ctx.events("conversion:stat");
  ASSERT_EQ(stat.size(), 1u);
  EXPECT_EQ(stat[0].data.at("count"), 3);
  EXPECT_EQ(stat[0].data.at("resizes"), 6);

  auto complete = s.ctx.events("conversion:complete");
  ASSERT_EQ(complete.size(), 2u);
  std::set<std::string> ids;
  int64_t savings = 0;
  for (const auto& e : complete) {
    ids.insert(e.data.at("id"));
    const std::string path = e.data.at("path");
    EXPECT_EQ(e.data.at("size"), FileSize(path));
    savings += e.data.at("beforeSize").get<int64_t>() -
               e.data.at("size").get<int64_t>();
  }
  EXPECT_EQ(ids, (std::set<std::string>{"id-a", "id-b"}));
  EXPECT_EQ(stat[0].data.at("savings"), savings);
  EXPECT_TRUE(fs::exists(s.out_dir + "/a-20x15.webp"));
  EXPECT_TRUE(fs::exists(s.out_dir + "/b-10x10.webp"));

  // The failed file's id lets the page mark its row.
  auto failed = s.ctx.events("conversion:failed");
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].data.at("id"), "id-g");
  EXPECT_TRUE(s.ctx.events("notify").empty());
  EXPECT_TRUE(s.ctx.HasLogPrefix(LogLevel::kError, "文件转换失败 1：id-g，"));
  EXPECT_TRUE(s.ctx.HasLog(LogLevel::kInfo, "文件转换成功：a"));

  // "conversion:stat" comes after every per-file event.
  auto all = s.ctx.events();
  EXPECT_EQ(all.back().name, "conversion:stat");
  EXPECT_EQ(s.manager->PendingCount(), 0u);
  EXPECT_EQ(s.stats->GetStats().at("imageCount"), 3);

  // The run log holds the run: the two files written, by output format,
  // with the bytes that the totals were given.
  int64_t before = 0;
  for (const auto& e : complete)
    before += e.data.at("beforeSize").get<int64_t>();
  const auto runs = s.stats->GetHistory().at("runs");
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(
      runs[0].at("formats"),
      (nlohmann::json{
          {"webp",
           {{"files", 2}, {"before", before}, {"after", before - savings}}}}));
  EXPECT_EQ(runs[0].at("files"), 2);
  const int64_t date = runs[0].at("date");
  const int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  EXPECT_LE(date, now);
  EXPECT_GT(date, now - 60'000);
}

// Every output a run writes carries its stamp: the source as taken in, the
// settings the file followed (a later record another fingerprint) and the
// output as it ended up, after its file times were set.
TEST(Convert, StampsEveryOutputItWrote) {
  Services s;
  s.Change([](config::App& app) {
    app.Target = "webp";
    app.KeepDates = true;
    app.Sizes = {Entry(20, 0, 1), Entry(10, 10, 0)};
  });
  const std::string a = s.Source("a.jpg", testutil::Jpeg(64, 48));
  const std::string b = s.Source("b.png", testutil::Png(40, 40));
  auto run = [&](const std::vector<std::string>& sources) {
    for (const std::string& path : sources) {
      const std::string name = fs::path(path).stem();
      const std::string ext = fs::path(path).extension().string().substr(1);
      ASSERT_TRUE(
          s.manager->HandleFile(Describe(path, "id-" + name, name, ext)));
    }
    (void)s.manager->Convert();
  };
  run({a, b});
  const std::string first = SettingsFingerprint(*s.config->Settings());
  const std::vector<std::pair<std::string, std::string>> outputs = {
      {a, s.out_dir + "/a-20x15.webp"}, {a, s.out_dir + "/a-10x10.webp"},
      {a, s.out_dir + "/a.webp"},       {b, s.out_dir + "/b-20x20.webp"},
      {b, s.out_dir + "/b-10x10.webp"}, {b, s.out_dir + "/b.webp"}};
  for (const auto& [source, output] : outputs) {
    SCOPED_TRACE(output);
    std::optional<Stamp> stamp = ReadStamp(output);
    ASSERT_TRUE(stamp.has_value());
    EXPECT_EQ(stamp->settings, first);
    EXPECT_EQ(stamp->source, source);
    EXPECT_EQ(stamp->source_id, IdOf(source));
    EXPECT_EQ(stamp->output_id, IdOf(output));
  }

  s.Change([](config::App& app) { app.Quality = 40; });
  run({b});
  const std::optional<Stamp> again = ReadStamp(s.out_dir + "/b.webp");
  ASSERT_TRUE(again.has_value());
  EXPECT_NE(again->settings, first);
  EXPECT_EQ(again->settings, SettingsFingerprint(*s.config->Settings()));
  EXPECT_EQ(again->output_id, IdOf(s.out_dir + "/b.webp"));
}

// A file that fails in a run gets "conversion:failed" with a code for what
// went wrong and the whole cause, which names the real output and never a
// staged file's temporary name; the log says it once.
TEST(Convert, FailedFilesTellWhy) {
  struct Case {
    std::string label;
    std::string type;  // of the source a.TYPE
    std::string target;
    // Before intake (settings, folders); returns the output folder to use.
    std::function<std::string(Services&)> out_dir;
    // After intake, before the run.
    std::function<void(Services&, const std::string& source)> meanwhile;
    size_t file_size_limit;  // 0: none
    std::string code;
    std::string cause_has;  // with "@OUT@" for the output folder
  };
  const std::string png = testutil::Png(64, 64);
  auto same = [](Services& s) { return s.out_dir; };
  auto nothing = [](Services&, const std::string&) {};
  const Case cases[] = {
      {"output folder is a file", "png", "webp",
       [](Services& s) { return s.dir.Write("blocked", "x"); }, nothing, 0,
       "notAFolder", "create @OUT@/a.webp: Not a directory"},
      {"output folder missing", "png", "webp",
       [](Services& s) { return s.dir.path().string() + "/gone"; }, nothing, 0,
       "noFolder", "create @OUT@/a.webp: No such file or directory"},
      {"bmp without the engine", "bmp", "originType", same, nothing, 0,
       "needsEngine", ""},
      {"source changed", "png", "webp", same,
       [](Services&, const std::string& source) {
         std::ofstream(source, std::ios::binary | std::ios::app) << "more";
       },
       0, "changed", "the file changed since it was added: a.png"},
      // Cut short: without room for its picture intake checks only the
      // header, and the run decodes it.
      {"source damaged", "png", "webp", same, nothing, 0, "damaged", ""},
      {"disk full", "png", "webp", same, nothing, 200, "noSpace",
       "@OUT@/a.webp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Services s(0);
    const std::string out = c.out_dir(s);
    s.Change([&](config::App& app) {
      app.Target = c.target;
      app.OutDir = out;
    });
    std::string bytes = c.type == "bmp" ? std::string("BM") : png;
    if (c.code == "damaged") bytes = png.substr(0, png.size() / 2);
    const std::string source = s.Source("a." + c.type, bytes);
    ASSERT_TRUE(s.manager->HandleFile(Describe(source, "id-a", "a", c.type)));
    c.meanwhile(s, source);
    {
      std::optional<testing::FileSizeLimit> limit;
      if (c.file_size_limit) limit.emplace(c.file_size_limit);
      EXPECT_EQ(s.manager->Convert().size(), 1u);
    }

    auto failed = s.ctx.events("conversion:failed");
    ASSERT_EQ(failed.size(), 1u);
    const auto& data = failed[0].data;
    EXPECT_EQ(data.at("id"), "id-a");
    EXPECT_EQ(data.at("name"), "a");
    EXPECT_EQ(data.at("code"), c.code);
    const std::string cause = data.at("cause");
    std::string want = c.cause_has;
    if (auto at = want.find("@OUT@"); at != std::string::npos) {
      want.replace(at, 5, out);
    }
    EXPECT_NE(cause.find(want), std::string::npos) << cause;
    EXPECT_EQ(cause.find(".brevalo-tmp"), std::string::npos) << cause;

    EXPECT_TRUE(
        s.ctx.HasLog(LogLevel::kError, "文件转换失败 1：id-a，" + cause));
    EXPECT_TRUE(s.ctx.events("conversion:complete").empty());
  }
}

// A JPEG re-encoded at quality 100 comes out larger than its source.
struct RestoreCase {
  std::string prefix;
  bool overwrite;
  std::string source_name;  // file name of the source
};

class RestoreRule : public ::testing::TestWithParam<RestoreCase> {};

TEST_P(RestoreRule, LargerOutputGivesTheSourceBack) {
  const RestoreCase& c = GetParam();
  Services s;
  s.Change([&](config::App& app) {
    app.Target = "jpg";
    app.Quality = 100;
    app.Prefix = c.prefix;
    app.OverwriteTarget = c.overwrite;
  });
  const std::string source = testutil::Jpeg(200, 150, 30);
  const std::string path = s.Source(c.source_name, source);
  ASSERT_TRUE(s.manager->HandleFile(Describe(path, "id", "a", "jpg")));
  EXPECT_TRUE(s.manager->Convert().empty());

  const int64_t before = int64_t(source.size());
  const bool same_ext = c.source_name == "a.jpg";
  const std::string folder = c.overwrite ? s.src_dir : s.out_dir;
  const std::string main = folder + "/" + c.prefix + "a.jpg";
  auto complete = s.ctx.events("conversion:complete");
  ASSERT_EQ(complete.size(), 1u);
  const auto& e = complete[0].data;
  EXPECT_EQ(e.at("path"), main);
  EXPECT_EQ(e.at("beforeSize"), before);
  EXPECT_TRUE(s.ctx.HasLog(LogLevel::kError, "转换后文件大于原始文件：a"));
  const int64_t savings =
      s.ctx.events("conversion:stat")[0].data.at("savings").get<int64_t>();

  if (!same_ext) {
    // a.JPG and "jpg" differ in case: the larger output stands.
    EXPECT_FALSE(s.ctx.HasLog(LogLevel::kInfo, "恢复原始文件"));
    EXPECT_GT(e.at("size").get<int64_t>(), before);
    EXPECT_EQ(e.at("size"), FileSize(main));
    EXPECT_EQ(savings, before - FileSize(main));
    return;
  }
  EXPECT_TRUE(s.ctx.HasLog(LogLevel::kInfo, "恢复原始文件"));
  EXPECT_EQ(e.at("size"), before);
  // The plain name holds the source's bytes again.
  const std::string plain = c.overwrite ? path : s.out_dir + "/a.jpg";
  EXPECT_EQ(testing::TempDir::Read(plain), source);
  // The source's bytes put back are the file's output, and stamped so.
  const std::optional<Stamp> stamp = ReadStamp(main);
  ASSERT_TRUE(stamp.has_value());
  EXPECT_EQ(stamp->output_id, IdOf(main));
  if (c.prefix.empty()) {
    EXPECT_EQ(savings, 0);
  } else {
    EXPECT_GT(FileSize(main), before);  // the larger output keeps its name
    EXPECT_EQ(savings, before - FileSize(main));
    EXPECT_LT(savings, 0);
  }
  EXPECT_EQ(s.stats->GetStats().at("byteCount"), 0);  // nothing was saved
  EXPECT_EQ(s.stats->GetStats().at("imageCount"), 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, RestoreRule,
                         ::testing::Values(RestoreCase{"", false, "a.jpg"},
                                           RestoreCase{"s_", false, "a.jpg"},
                                           RestoreCase{"", true, "a.jpg"},
                                           RestoreCase{"s_", true, "a.jpg"},
                                           RestoreCase{"", false, "a.JPG"}));

// Copying the source's bytes back fails (the plain name is taken by a folder
// with contents): logged, the event still reports the source's size, and the
// larger output and the folder are left as they were. (In overwrite mode the
// plain name is the source itself, which is never written.)
TEST(Convert, FailedRestoreIsLoggedAndStillReportsTheSourceSize) {
  Services s;
  s.Change([&](config::App& app) {
    app.Target = "jpg";
    app.Quality = 100;
    app.Prefix = "s_";
  });
  const std::string source = testutil::Jpeg(200, 150, 30);
  const std::string path = s.Source("a.jpg", source);
  ASSERT_TRUE(s.manager->HandleFile(Describe(path, "id", "a", "jpg")));
  s.dir.Write("out/a.jpg/inside", "x");
  EXPECT_TRUE(s.manager->Convert().empty());

  EXPECT_TRUE(s.ctx.HasLog(LogLevel::kInfo, "恢复原始文件"));
  EXPECT_TRUE(s.ctx.HasLogPrefix(LogLevel::kError, "无法覆盖到输出目录，"));
  auto complete = s.ctx.events("conversion:complete");
  ASSERT_EQ(complete.size(), 1u);
  EXPECT_EQ(complete[0].data.at("size"), int64_t(source.size()));
  EXPECT_EQ(complete[0].data.at("path"), s.out_dir + "/s_a.jpg");
  EXPECT_GT(FileSize(s.out_dir + "/s_a.jpg"), int64_t(source.size()));
  EXPECT_TRUE(fs::is_directory(s.out_dir + "/a.jpg"));
  EXPECT_EQ(testing::TempDir::Read(path), source);
}

TEST(Convert, PathIsReportedWithForwardSlashes) {
  Services s;
  s.Change([](config::App& app) { app.Target = "png"; });
  const std::string path = s.Source("x.png", testutil::Png(8, 8));
  ASSERT_TRUE(s.manager->HandleFile(Describe(path, "id", "a\\b", "png")));
  s.manager->Convert();
  auto complete = s.ctx.events("conversion:complete");
  ASSERT_EQ(complete.size(), 1u);
  EXPECT_EQ(complete[0].data.at("path"), s.out_dir + "/a/b.png");
  EXPECT_TRUE(fs::exists(s.out_dir + "/a\\b.png"));
}

TEST(Cancel, BeforeAnyRunDoesNothing) {
  Services s;
  ::testing::internal::CaptureStdout();
  s.manager->Cancel();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_TRUE(s.ctx.events().empty());
}

TEST(Cancel, FilesRunningFinishAndTheRestAreSkipped) {
  Services s;
  s.Change([](config::App& app) { app.Target = "jpg"; });
  const std::string path = s.Source("a.jpg", testutil::Jpeg(16, 16));
  for (int i = 0; i < 250; ++i) {
    const std::string name = fmt::format("f{:03}", i);
    ASSERT_TRUE(s.manager->HandleFile(Describe(path, name, name, "jpg")));
  }
  Gate gate;
  s.manager->SetBeforeHandleHookForTesting([&](const File&) { gate.Enter(); });

  auto run =
      std::async(std::launch::async, [&] { return s.manager->Convert(); });
  ASSERT_TRUE(Eventually([&] { return gate.entered() == 100; }));
  // Every worker is held: the 101st waits for one, and Cancel refuses it and
  // every later file. Whatever was handed over before Cancel is held at the
  // gate and counted below, so the counts of 100 show that no more came in.
  EXPECT_EQ(gate.entered(), 100);
  s.manager->Cancel();
  s.manager->Cancel();  // closing twice does nothing
  gate.Release();
  EXPECT_TRUE(run.get().empty());

  EXPECT_EQ(gate.entered(), 100);
  auto stat = s.ctx.events("conversion:stat");
  ASSERT_EQ(stat.size(), 1u);
  EXPECT_EQ(stat[0].data.at("count"), 100);
  EXPECT_EQ(s.ctx.events("conversion:complete").size(), 100u);
  EXPECT_EQ(s.manager->PendingCount(), 0u);
  int outputs = 0;
  for (const auto& e : fs::directory_iterator(s.out_dir)) {
    outputs += e.path().extension() == ".jpg";
  }
  EXPECT_EQ(outputs, 100);
}

TEST(Convert, OverlappingRunsKeepTheirOwnRecords) {
  Services s;
  s.Change([](config::App& app) { app.Target = "png"; });
  const std::string path = s.Source("a.png", testutil::Png(8, 8));
  for (const char* name : {"r1", "r2", "r3"}) {
    ASSERT_TRUE(s.manager->HandleFile(Describe(path, name, name, "png")));
  }
  Gate gate;
  // How many runs had ended when the late row's handling began.
  std::atomic<int> runs_ended_before_late{-1};
  s.manager->SetBeforeHandleHookForTesting([&](const File& f) {
    if (f.Name.starts_with("r")) gate.Enter();
    if (f.Name == "late")
      runs_ended_before_late = int(s.ctx.events("conversion:stat").size());
  });
  auto first =
      std::async(std::launch::async, [&] { return s.manager->Convert(); });
  ASSERT_TRUE(Eventually([&] { return gate.entered() == 3; }));

  // The page stops, hands a row over again and converts while the first run
  // is still finishing.
  s.manager->Cancel();
  ASSERT_TRUE(s.manager->HandleFile(Describe(path, "late", "late", "png")));
  auto second =
      std::async(std::launch::async, [&] { return s.manager->Convert(); });
  EXPECT_EQ(s.manager->PendingCount(), 1u);  // not taken by either run yet

  gate.Release();
  first.get();
  second.get();
  auto stats = s.ctx.events("conversion:stat");
  ASSERT_EQ(stats.size(), 2u);
  EXPECT_EQ(stats[0].data.at("count"), 3);
  EXPECT_EQ(stats[1].data.at("count"), 1);
  std::set<std::string> ids;
  for (const auto& e : s.ctx.events("conversion:complete")) {
    ids.insert(e.data.at("id"));
  }
  EXPECT_EQ(ids, (std::set<std::string>{"r1", "r2", "r3", "late"}));
  // The second run began only after the first had ended.
  EXPECT_EQ(runs_ended_before_late, 1);
  EXPECT_TRUE(fs::exists(s.out_dir + "/late.png"));
  EXPECT_EQ(s.manager->PendingCount(), 0u);
}

TEST(Convert, EngineRouteRemovesTheTemporaryCopy) {
  // The bootstrap installs the tool: without it this test fails.
  ASSERT_EQ(access("/usr/bin/vips", X_OK), 0) << "/usr/bin/vips is missing";
  Services s;
  s.Change([](config::App& app) {
    app.LibvipsCmdPath = "/usr/bin/vips";
    app.Target = "webp";
    app.Sizes = {Entry(32, 0, 1)};
  });
  const std::string path = s.Source("a.jpg", testutil::Jpeg(64, 48));
  ASSERT_TRUE(s.manager->HandleFile(Describe(path, "id", "a", "jpg")));
  EXPECT_TRUE(s.manager->Convert().empty());
  EXPECT_TRUE(fs::exists(s.out_dir + "/a.webp"));
  EXPECT_TRUE(fs::exists(s.out_dir + "/a-32x0.webp"));
  const auto logs = s.ctx.logs();
  auto removed = std::find_if(logs.begin(), logs.end(), [](const auto& l) {
    return l.message.starts_with("删除临时文件: ");
  });
  ASSERT_NE(removed, logs.end());
  EXPECT_FALSE(fs::exists(
      removed->message.substr(std::string("删除临时文件: ").size())));
  EXPECT_EQ(s.ctx.events("conversion:complete").size(), 1u);
}

TEST(ConversionRun, RemovesStaleTemporariesWhereItWrites) {
  // Left by an earlier run that was killed while writing: old leftovers of
  // our own naming go, a write that may be running and other files stay.
  const std::vector<std::pair<std::string, std::chrono::seconds>> planted = {
      {".a.jpg.tmp-AbC123", 2h},
      {".brevalo-tmp-Xy12Z9-a.jpg", 2h},
      {".a.jpg.tmp-Fresh1", 0s},
      {"notes.txt", 2h},
  };
  const std::set<std::string> stale = {".a.jpg.tmp-AbC123",
                                       ".brevalo-tmp-Xy12Z9-a.jpg"};
  for (bool overwrite : {false, true}) {
    SCOPED_TRACE(overwrite ? "beside the sources" : "in the output folder");
    Services s;
    s.Change([&](config::App& app) {
      app.Target = "jpg";
      app.OverwriteTarget = overwrite;
    });
    for (const std::string& folder : {s.src_dir, s.out_dir}) {
      for (const auto& [name, age] : planted)
        testing::AgeFile(
            s.dir.Write(fs::path(folder).filename().string() + "/" + name, "x"),
            age);
    }
    const std::string path = s.Source("a.jpg", testutil::Jpeg(64, 48));
    ASSERT_TRUE(s.manager->HandleFile(Describe(path, "id", "a", "jpg")));
    EXPECT_TRUE(s.manager->Convert().empty());

    const std::string written = overwrite ? s.src_dir : s.out_dir;
    for (const std::string& folder : {s.src_dir, s.out_dir}) {
      for (const auto& [name, age] : planted) {
        const bool gone = folder == written && stale.contains(name);
        EXPECT_EQ(fs::exists(folder + "/" + name), !gone)
            << folder << " " << name;
      }
    }
  }
}

// Every failure, at intake or in the run, reaches the page as one event and
// the log as one line. A JPEG damaged past its header fails at intake while
// the picture budget lets intake decode it, else in the run.
TEST(Convert, OneFailureIsOneEventAndOneLogLine) {
  const std::string jpeg = testutil::Jpeg(64, 48);
  const std::string cut = jpeg.substr(0, jpeg.size() * 6 / 10);
  struct Case {
    std::string label;
    std::string name;  // of the source in src/, "" for none
    std::string bytes;
    size_t picture_bytes;
    bool at_intake;
    std::string code;  // "" for any
  };
  const Case cases[] = {
      {"missing source", "", "", 1 << 20, true, ""},
      {"damaged, decoded at intake", "a.jpg", cut, 1 << 20, true, "damaged"},
      {"damaged, decoded in the run", "a.jpg", cut, 0, false, "damaged"},
      {"bmp without the engine", "a.bmp", "BM", 1 << 20, false, "needsEngine"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Services s(c.picture_bytes);
    const std::string path =
        c.name.empty() ? s.src_dir + "/gone.jpg" : s.Source(c.name, c.bytes);
    const std::string type = fs::path(path).extension().string().substr(1);
    EXPECT_EQ(
        s.manager->HandleFile(Describe(path, "id-a", "a", type)).has_value(),
        !c.at_intake);
    EXPECT_EQ(s.manager->Convert().size(), c.at_intake ? 0u : 1u);

    std::vector<std::string> about_the_file;
    for (const auto& event : s.ctx.events()) {
      if (event.data.is_object() && event.data.value("id", "") == "id-a") {
        about_the_file.push_back(event.name);
      }
    }
    EXPECT_EQ(about_the_file, std::vector<std::string>{"conversion:failed"});
    const auto failed = s.ctx.events("conversion:failed");
    ASSERT_EQ(failed.size(), 1u);
    if (!c.code.empty()) EXPECT_EQ(failed[0].data.at("code"), c.code);
    std::vector<std::string> error_lines;
    for (const auto& line : s.ctx.logs()) {
      if (line.level == LogLevel::kError) error_lines.push_back(line.message);
    }
    EXPECT_EQ(error_lines.size(), 1u) << ::testing::PrintToString(error_lines);
    EXPECT_TRUE(s.ctx.events("notify").empty());
  }
}

}  // namespace
}  // namespace brevalo::image
