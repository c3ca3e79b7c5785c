/*
 * Checks the running totals of bytes, images and time that a Stat holds in memory and keeps in
 * stats.json. The tests seed that file or leave it out, build a Stat on the folder, add amounts
 * and compare the totals with the file's exact text. The Set methods add to a total and do not
 * replace it.
 */
#include "backend/stat/stat.h"

#include <gtest/gtest.h>

#include <limits>
#include <thread>
#include <vector>

#include "support/recording_context.h"
#include "support/temp_dir.h"

namespace brevalo::stat {
namespace {

using testing::RecordingContext;
using testing::TempDir;

std::unique_ptr<Stat> StatIn(const TempDir& dir) {
  return Stat::NewStat(localstore::LocalStore(dir.file("Brevalo")));
}

// IgnoredAmounts takes an empty result to mean that no file was written.
std::string StatsFile(const TempDir& dir) {
  return TempDir::Read(dir.file("Brevalo/stats.json"));
}

TEST(Stat, LoadTable) {
  // A value of the wrong type or range costs only its own field: "100" as a string gives 0 while
  // imageCount keeps its 4. Text that is not valid JSON zeroes the whole record. Keys match in any
  // letter case.
  struct Case {
    const char* content;  // nullptr: no file
    Totals want;
  } cases[] = {
      {nullptr, {0, 0, 0}},
      {R"({"byteCount":100})", {100, 0, 0}},
      {R"({"byteCount":1,"imageCount":2,"timeCount":3})", {1, 2, 3}},
      {R"({"BYTECOUNT":7,"timecount":9,"other":"x"})", {7, 0, 9}},
      {R"({"byteCount":"100","imageCount":4})", {0, 4, 0}},
      {R"({"byteCount":1.5,"imageCount":4})", {0, 4, 0}},
      {R"({"byteCount":1e300,"imageCount":99999999999999999999999})",
       {0, 0, 0}},
      {R"({"byteCount":9223372036854775807})", {INT64_MAX, 0, 0}},
      {"null", {0, 0, 0}},
      {"[1,2,3]", {0, 0, 0}},
      {R"({"byteCount":5,"imageCount")", {0, 0, 0}},
      {"\x01\x02garbage", {0, 0, 0}},
      {"", {0, 0, 0}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    if (c.content) dir.Write("Brevalo/stats.json", c.content);
    auto stat = StatIn(dir);
    EXPECT_EQ(stat->totals(), c.want) << (c.content ? c.content : "(none)");
    // Loading never writes.
    if (c.content) {
      EXPECT_EQ(StatsFile(dir), c.content);
    }
  }
}

TEST(Stat, AddersAddAndWriteTheFile) {
  TempDir dir;
  dir.Write("Brevalo/stats.json", R"({"byteCount":100})");
  auto stat = StatIn(dir);
  stat->SetImageCount(2);
  stat->SetByteCount(1000);
  stat->SetTimeCount(35);
  // Comparing text also fixes the key order and the compact form; the bytes are the seeded 100
  // plus 1000.
  EXPECT_EQ(StatsFile(dir),
            R"({"byteCount":1100,"imageCount":2,"timeCount":35})");
  stat->SetByteCount(2000);
  stat->SetByteCount(0);
  EXPECT_EQ(stat->GetStats(),
            (nlohmann::json{
                {"byteCount", 3100}, {"imageCount", 2}, {"timeCount", 35}}));
  EXPECT_EQ(stat->GetStats().dump(),
            R"({"byteCount":3100,"imageCount":2,"timeCount":35})");
}

// Bytes and images need a positive amount to count, but time is refused only when negative.
TEST(Stat, IgnoredAmounts) {
  TempDir dir;
  auto stat = StatIn(dir);
  stat->SetByteCount(0);
  stat->SetByteCount(-5);
  stat->SetImageCount(0);
  stat->SetImageCount(-1);
  stat->SetTimeCount(-1);
  EXPECT_EQ(stat->totals(), (Totals{0, 0, 0}));
  EXPECT_EQ(StatsFile(dir), "");  // nothing written
  // A run with nothing to convert still adds (and writes) its duration.
  stat->SetTimeCount(0);
  EXPECT_EQ(StatsFile(dir), R"({"byteCount":0,"imageCount":0,"timeCount":0})");
}

TEST(Stat, TotalsSaturateInsteadOfWrapping) {
  TempDir dir;
  // This is 7 below the int64_t maximum, so adding 100 would overflow without a check.
  dir.Write("Brevalo/stats.json", R"({"byteCount":9223372036854775800})");
  auto stat = StatIn(dir);
  stat->SetByteCount(100);
  EXPECT_EQ(stat->totals().ByteCount, std::numeric_limits<int64_t>::max());
}

TEST(Stat, StoreFailureIsLoggedAndTotalKept) {
  TempDir dir;
  std::string file = dir.Write("plain", "");
  auto stat = Stat::NewStat(localstore::LocalStore(file + "/Brevalo"));
  RecordingContext ctx;
  stat->SetContext(&ctx);
  stat->SetImageCount(3);
  // The amount stays counted in memory although the file could not take it.
  EXPECT_EQ(stat->totals().ImageCount, 3);
  EXPECT_TRUE(ctx.HasLogPrefix(shell::LogLevel::kError, "存储统计信息失败："));
}

TEST(Stat, ConcurrentAddersLoseNothingAndFileEndsLatest) {
  TempDir dir;
  auto stat = StatIn(dir);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 10; ++i) {
        stat->SetImageCount(1);
        stat->SetByteCount(10);
      }
    });
  for (auto& t : threads) t.join();
  // Four threads of ten rounds give 40 images and 40 times 10 bytes; a lost update would leave
  // less.
  EXPECT_EQ(stat->totals(), (Totals{400, 40, 0}));
  // An older snapshot written last would show here as smaller numbers.
  EXPECT_EQ(StatsFile(dir),
            R"({"byteCount":400,"imageCount":40,"timeCount":0})");
}

}  // namespace
}  // namespace brevalo::stat
