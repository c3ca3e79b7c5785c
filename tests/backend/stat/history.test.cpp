/*
 * Checks the log of runs in runs.json: what an append writes, which runs it drops, how a damaged
 * log is read, and that the totals in stats.json stay independent of it. Most tests append runs to
 * a History over a new temporary folder and read them back, as entries through Runs() or as JSON
 * with sums through GetHistory(). Dates are in milliseconds, and old runs are dropped during an
 * append, measured against the time passed to it. The last test goes through Stat, which owns the
 * totals and passes runs on to the log.
 */
#include "backend/stat/history.h"

#include <gtest/gtest.h>

#include "backend/stat/stat.h"
#include "support/recording_context.h"
#include "support/temp_dir.h"

namespace brevalo::stat {
namespace {

using testing::TempDir;

constexpr int64_t kDay = 24 * 60 * 60 * 1000;
constexpr int64_t kNow = 1'800'000'000'000;  // a date in 2027

// Each call makes a new reader of the same folder, so comparing it with an older object checks the
// file and not the memory.
History HistoryIn(const TempDir& dir) {
  return History(localstore::LocalStore(dir.file("Brevalo")));
}

// The three numbers of a format are files, bytes before and bytes after: {"webp", {2, 1000, 400}}
// is two files that went from 1000 to 400.
RunEntry Logged(int64_t date, std::map<std::string, FormatRun> formats) {
  return RunEntry{.Date = date, .Formats = std::move(formats)};
}

TEST(History, AppendKeepsEveryRunOldestFirstWithItsSums) {
  TempDir dir;
  History history = HistoryIn(dir);
  const RunEntry first =
      Logged(kNow - kDay, {{"webp", {2, 1000, 400}}, {"avif", {1, 500, 100}}});
  const RunEntry second = Logged(kNow, {{"webp", {1, 300, 200}}});
  ASSERT_TRUE(history.Append(first, kNow - kDay));
  ASSERT_TRUE(history.Append(second, kNow));

  EXPECT_EQ(history.Runs(), (std::vector<RunEntry>{first, second}));
  // A second reader of the same folder sees what was written.
  EXPECT_EQ(HistoryIn(dir).Runs(), history.Runs());
  const nlohmann::json runs = history.GetHistory().at("runs");
  ASSERT_EQ(runs.size(), 2u);
  // Sums over both formats: 2 + 1 files, 1000 + 500 before, 400 + 100 after.
  EXPECT_EQ(runs[0].at("files"), 3);
  EXPECT_EQ(runs[0].at("before"), 1500);
  EXPECT_EQ(runs[0].at("after"), 500);
  EXPECT_EQ(runs[0].at("formats").at("avif"),
            (nlohmann::json{{"files", 1}, {"before", 500}, {"after", 100}}));
  EXPECT_EQ(runs[1].at("date"), kNow);
}

TEST(History, RunsWithoutFormatsAndUnsavedLogsWriteNothing) {
  TempDir dir;
  // A run without formats is reported as a success although nothing is written.
  ASSERT_TRUE(HistoryIn(dir).Append(Logged(kNow, {}), kNow));
  // The second argument turns saving off; Append still succeeds, so callers need no special case.
  History unsaved(localstore::LocalStore(dir.file("Brevalo")), false);
  ASSERT_TRUE(unsaved.Append(Logged(kNow, {{"png", {1, 10, 5}}}), kNow));
  EXPECT_FALSE(std::filesystem::exists(dir.file("Brevalo/runs.json")));
  EXPECT_TRUE(HistoryIn(dir).Runs().empty());
}

TEST(History, AppendDropsRunsOlderThanAYear) {
  TempDir dir;
  History history = HistoryIn(dir);
  const RunEntry old =
      Logged(kNow - (History::kKeptDays + 1) * kDay, {{"png", {1, 10, 5}}});
  // Exactly kKeptDays old is still kept; one day more, as in the run above, is dropped.
  const RunEntry edge =
      Logged(kNow - History::kKeptDays * kDay, {{"jpg", {1, 20, 10}}});
  const RunEntry recent = Logged(kNow - kDay, {{"webp", {1, 30, 15}}});
  // Each run is appended with its own date as the current time, so none of them is too old yet.
  for (const RunEntry& run : {old, edge, recent})
    ASSERT_TRUE(history.Append(run, run.Date));
  ASSERT_EQ(history.Runs().size(), 3u);  // each was recent when written

  const RunEntry latest = Logged(kNow, {{"avif", {1, 40, 20}}});
  ASSERT_TRUE(history.Append(latest, kNow));
  EXPECT_EQ(history.Runs(), (std::vector<RunEntry>{edge, recent, latest}));
}

TEST(History, DamagedLogReadsAsWhatCanBeReadAndIsReplacedOnAppend) {
  // Recent enough to stay when the next run is appended.
  const std::string good =
      R"({"date":)" + std::to_string(kNow - kDay) +
      R"(,"formats":{"webp":{"files":1,"before":9,"after":4}}})";
  // In the last case five entries are skipped and one is read: a bare number, a text as date,
  // empty formats, a negative file count and a fractional size all fail, while the good run after
  // them survives.
  struct Case {
    const char* name;
    std::string content;
    size_t readable;
  } cases[] = {
      {"empty", "", 0},
      {"garbage", "\x01\x02not json", 0},
      {"cut short", R"({"runs":[)" + good.substr(0, 30), 0},
      {"not an object", "[" + good + "]", 0},
      {"runs not a list", R"({"runs":{"a":1}})", 0},
      {"bad entries skipped",
       R"({"runs":[7,{"date":"x","formats":{}},{"date":1,"formats":{}},)"
       R"({"date":2,"formats":{"png":{"files":-1,"before":1,"after":1}}},)"
       R"({"date":3,"formats":{"png":{"files":1,"before":1.5,"after":1}}},)" +
           good + "]}",
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.Write("Brevalo/runs.json", c.content);
    History history = HistoryIn(dir);
    EXPECT_EQ(history.Runs().size(), c.readable);
    EXPECT_EQ(history.GetHistory().at("runs").size(), c.readable);

    const RunEntry next = Logged(kNow, {{"avif", {1, 50, 10}}});
    ASSERT_TRUE(history.Append(next, kNow));
    const std::vector<RunEntry> runs = history.Runs();
    // The append keeps what was readable and adds the new run, so the rewritten log holds readable
    // + 1 runs, even when it started as garbage.
    ASSERT_EQ(runs.size(), c.readable + 1);
    EXPECT_EQ(runs.back(), next);
  }
}

// The totals never depend on the log: a damaged one leaves them as
// stats.json has them, and logging a run leaves them as they are.
TEST(History, TotalsIgnoreTheLog) {
  TempDir dir;
  dir.Write("Brevalo/stats.json",
            R"({"byteCount":100,"imageCount":2,"timeCount":30})");
  dir.Write("Brevalo/runs.json", "{\"runs\":[{\"date\":");
  auto stat = Stat::NewStat(localstore::LocalStore(dir.file("Brevalo")));
  EXPECT_EQ(stat->totals(), (Totals{100, 2, 30}));
  EXPECT_EQ(stat->GetHistory(),
            (nlohmann::json{{"runs", nlohmann::json::array()}}));

  stat->AddRun(Logged(0, {{"webp", {1, 80, 30}}}));
  EXPECT_EQ(stat->totals(), (Totals{100, 2, 30}));
  // The file's text is compared as well, so a change on disk shows even if the totals in memory
  // stay right.
  EXPECT_EQ(TempDir::Read(dir.file("Brevalo/stats.json")),
            R"({"byteCount":100,"imageCount":2,"timeCount":30})");
  EXPECT_EQ(stat->GetHistory().at("runs").size(), 1u);

  // A log that cannot be written is said, and the totals stay.
  testing::RecordingContext ctx;
  TempDir blocked;
  // Writing a file below runs.json makes runs.json a folder, which cannot be opened as the log.
  blocked.Write("Brevalo/runs.json/x", "");  // a folder where the log goes
  auto other = Stat::NewStat(localstore::LocalStore(blocked.file("Brevalo")));
  other->SetContext(&ctx);
  other->AddRun(Logged(0, {{"webp", {1, 80, 30}}}));
  EXPECT_TRUE(ctx.HasLogPrefix(shell::LogLevel::kError,
                               "cannot write the run log: run log: "));
  // This folder has no stats.json, so the totals are the zeros of an empty Totals.
  EXPECT_EQ(other->totals(), (Totals{}));
}

}  // namespace
}  // namespace brevalo::stat
