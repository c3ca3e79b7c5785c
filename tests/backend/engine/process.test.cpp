// The process runner (no shell, merged output, exit status) and the gate
// that bounds how many tool processes run at once.
#include "backend/engine/process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stop_token>
#include <thread>

#include "support/temp_dir.h"

namespace brevalo::testing {
namespace {

using libvips::SpawnProcessRunner;

std::string Script(const TempDir& dir, const std::string& body) {
  std::string path = dir.Write("tool", "#!/bin/sh\n" + body);
  chmod(path.c_str(), 0755);
  return path;
}

TEST(ProcessRunner, CollectsBothStreamsInArrivalOrder) {
  TempDir dir;
  std::string tool = Script(dir,
                            "echo one\necho two >&2\necho three\n"
                            "printf '%s|' \"$@\"\n");
  auto run = SpawnProcessRunner().Run(tool, {"a b", "$HOME", "'q'", ""}, {});
  ASSERT_TRUE(run.status) << run.status.error().text();
  // Arguments arrive unchanged: no shell splits or expands them.
  EXPECT_EQ(run.output, "one\ntwo\nthree\na b|$HOME|'q'||");
}

TEST(ProcessRunner, NonZeroExitFailsAndKeepsOutput) {
  TempDir dir;
  std::string tool = Script(dir, "echo problem >&2\nexit 3\n");
  auto run = SpawnProcessRunner().Run(tool, {}, {});
  ASSERT_FALSE(run.status);
  EXPECT_EQ(run.status.error().text(), "exit status 3");
  EXPECT_EQ(run.output, "problem\n");
}

TEST(ProcessRunner, StartFailureGivesTheSystemsMessage) {
  TempDir dir;
  auto run = SpawnProcessRunner().Run(dir.file("missing"), {"-v"}, {});
  ASSERT_FALSE(run.status);
  EXPECT_NE(run.status.error().text().find("No such file"), std::string::npos)
      << run.status.error().text();
  EXPECT_EQ(run.output, "");

  auto empty = SpawnProcessRunner().Run("", {"-v"}, {});
  ASSERT_FALSE(empty.status);
  EXPECT_TRUE(empty.status.error().text().starts_with("driver:"));
}

// A program still running at the limit is killed and reaped, and the run
// fails saying so; one that ends in time answers as without a limit.
TEST(ProcessRunner, ALimitEndsAProgramThatNeverAnswers) {
  using namespace std::chrono_literals;
  TempDir dir;
  std::string pid_file = dir.file("pid");
  std::string waits = Script(
      dir, "echo $$ > '" + pid_file + "'\necho waiting\nexec sleep 600\n");
  auto run = SpawnProcessRunner().Run(waits, {"-v"}, {.time = 300ms});
  ASSERT_FALSE(run.status);
  EXPECT_EQ(run.status.error().text(),
            "driver: " + waits + " gave no answer within 300 ms");
  EXPECT_EQ(run.output, "");
  pid_t pid = 0;
  std::ifstream(pid_file) >> pid;
  ASSERT_GT(pid, 0);
  EXPECT_EQ(kill(pid, 0), -1) << "the program is still there";
  EXPECT_EQ(errno, ESRCH);

  TempDir other;
  std::string answers = Script(other, "echo vips-8.14.1\n");
  auto quick = SpawnProcessRunner().Run(answers, {"-v"}, {.time = 10s});
  ASSERT_TRUE(quick.status) << quick.status.error().text();
  EXPECT_EQ(quick.output, "vips-8.14.1\n");
  auto missing =
      SpawnProcessRunner().Run(other.file("missing"), {}, {.time = 10s});
  EXPECT_FALSE(missing.status);
}

// A requested stop kills the program at once and the run fails saying so;
// a stop requested before the run starts nothing.
TEST(ProcessRunner, AStopEndsTheProgram) {
  using namespace std::chrono_literals;
  TempDir dir;
  std::string pid_file = dir.file("pid");
  std::string waits =
      Script(dir, "echo $$ > '" + pid_file + ".new'\nmv '" + pid_file +
                      ".new' '" + pid_file + "'\nexec sleep 600\n");
  std::stop_source stop;
  std::thread stopper([&] {
    for (int i = 0; i < 6000 && !std::filesystem::exists(pid_file); ++i)
      std::this_thread::sleep_for(10ms);
    stop.request_stop();
  });
  auto run = SpawnProcessRunner().Run(waits, {}, {.stop = stop.get_token()});
  stopper.join();
  ASSERT_FALSE(run.status);
  EXPECT_EQ(run.status.error().text(), "driver: " + waits + " was stopped");
  pid_t pid = 0;
  std::ifstream(pid_file) >> pid;
  ASSERT_GT(pid, 0);
  EXPECT_EQ(kill(pid, 0), -1) << "the program is still there";

  std::remove(pid_file.c_str());
  auto again = SpawnProcessRunner().Run(waits, {}, {.stop = stop.get_token()});
  EXPECT_FALSE(again.status);
  EXPECT_FALSE(std::filesystem::exists(pid_file)) << "a stopped run started";
}

// A name without a slash is looked up on PATH, as a shell would.
TEST(ProcessRunner, ANameWithoutSlashIsFoundOnPath) {
  auto run = SpawnProcessRunner().Run("sh", {"-c", "echo found"}, {});
  ASSERT_TRUE(run.status) << run.status.error().text();
  EXPECT_EQ(run.output, "found\n");
  auto missing =
      SpawnProcessRunner().Run("brevalo-no-such-program", {"-v"}, {});
  ASSERT_FALSE(missing.status);
  EXPECT_NE(missing.status.error().text().find("No such file"),
            std::string::npos);
}

// Many threads at once, each running short programs through one runner:
// programs that end at once, write more than a pipe holds, close their
// output early and go on, leave a child holding the output open, are killed
// by a signal, outlive a short limit, or are stopped. Every run must answer
// with its own result. A runner that hangs fails this test by its watchdog
// instead of holding the suite.
TEST(ProcessRunner, ManyThreadsOfShortRunsAllAnswer) {
  using namespace std::chrono_literals;
  constexpr int kThreads = 8;
  constexpr int kRunsEach = 150;
  const std::string big(300'000, 'z');  // a pipe holds 64 KiB
  struct Case {
    std::string name;
    std::vector<std::string> args;
    libvips::RunLimits limits;
    bool stop_soon;
    std::string output;   // what a successful run prints
    std::string failure;  // the failure's text, "" for success
  };
  const std::vector<Case> cases = {
      {"true", {}, {}, false, "", ""},
      {"sh", {"-c", "printf '%s' \"$0\"", "x y"}, {}, false, "x y", ""},
      {"sh",
       {"-c", "head -c 300000 /dev/zero | tr '\\0' z"},
       {},
       false,
       big,
       ""},
      {"sh",
       {"-c", "echo early; exec >&- 2>&-; sleep 0.05; exit 3"},
       {},
       false,
       "early\n",
       "exit status 3"},
      {"sh", {"-c", "sleep 1 & echo left"}, {}, false, "left\n", ""},
      {"sh", {"-c", "kill -9 $$"}, {}, false, "", "signal 9"},
      {"sleep",
       {"30"},
       {.time = 20ms},
       false,
       "",
       "driver: sleep gave no answer within 20 ms"},
      {"sleep", {"30"}, {}, true, "", "driver: sleep was stopped"},
  };

  std::mutex mu;
  std::condition_variable done_cv;
  int done = 0;
  std::vector<std::string> wrong;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      SpawnProcessRunner runner;
      for (int i = 0; i < kRunsEach; ++i) {
        const Case& c = cases[(t + i) % cases.size()];
        libvips::RunLimits limits = c.limits;
        std::stop_source stop;
        std::jthread stopper;
        if (c.stop_soon) {
          limits.stop = stop.get_token();
          stopper = std::jthread([&stop] {
            std::this_thread::sleep_for(5ms);
            stop.request_stop();
          });
        }
        auto run = runner.Run(c.name, c.args, limits);
        std::string got = run.status ? "" : run.status.error().text();
        if (got != c.failure || (run.status && run.output != c.output)) {
          std::lock_guard lock(mu);
          wrong.push_back(c.name + " " + c.args.back() + ": got \"" + got +
                          "\" with " + std::to_string(run.output.size()) +
                          " bytes");
        }
      }
      std::lock_guard lock(mu);
      ++done;
      done_cv.notify_all();
    });
  }
  {
    std::unique_lock lock(mu);
    if (!done_cv.wait_for(lock, 2min, [&] { return done == kThreads; })) {
      std::fprintf(stderr,
                   "only %d of %d threads finished within 2 minutes: "
                   "a run never answered\n",
                   done, kThreads);
      std::fflush(stderr);
      _exit(1);
    }
  }
  for (auto& t : threads) t.join();
  EXPECT_TRUE(wrong.empty())
      << wrong.size() << " wrong runs, first: " << wrong.front();
}

#ifdef __linux__
// Whether process pid has ended (gone, or a zombie nobody has reaped yet).
bool Ended(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  auto state = line.find(") ");
  return state != std::string::npos && line[state + 2] == 'Z';
}

// Quitting while a limited run waits must not leave its program behind.
TEST(ProcessRunner, ALimitedRunsProgramEndsWithTheApplication) {
  using namespace std::chrono_literals;
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The death test's child runs this test again from its start: it finds
  // the parent's folder in the environment.
  TempDir dir;
  constexpr const char* kShared = "BREVALO_TEST_SHARED_DIR";
  if (getenv(kShared) == nullptr) setenv(kShared, dir.path().c_str(), 1);
  const std::filesystem::path shared = getenv(kShared);
  const std::string pid_file = shared / "pid";
  const std::string waits = (shared / "tool").string();
  if (!std::filesystem::exists(waits)) {
    std::ofstream(waits) << "#!/bin/sh\necho $$ > '" << pid_file
                         << ".new'\nmv '" << pid_file << ".new' '" << pid_file
                         << "'\nexec sleep 600\n";
    chmod(waits.c_str(), 0755);
  }
  EXPECT_EXIT(
      {
        std::thread([&] {
          (void)SpawnProcessRunner().Run(waits, {}, {.time = 10min});
        }).detach();
        for (int i = 0; i < 6000 && !std::filesystem::exists(pid_file); ++i)
          std::this_thread::sleep_for(10ms);
        _exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  pid_t pid = 0;
  std::ifstream(pid_file) >> pid;
  ASSERT_GT(pid, 0);
  bool ended = false;
  for (int i = 0; i < 3000 && !(ended = Ended(pid)); ++i)
    std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(ended) << "the program outlived the application";
  if (!ended) kill(pid, SIGKILL);
  unsetenv(kShared);
}
#endif

// Holds each run until `expected` runs overlap, or until every one of the
// `total` runs has begun (the last ones may have nobody left to meet), and
// remembers the most that ever overlapped. The wait has only a far limit, so
// a slow machine delays the test instead of failing it.
class OverlapRunner : public libvips::ProcessRunner {
 public:
  OverlapRunner(int expected, int total) : expected_(expected), total_(total) {}

  libvips::RunResult Run(const std::string&, const std::vector<std::string>&,
                         const libvips::RunLimits&) override {
    std::unique_lock lock(mu_);
    ++active_;
    ++begun_;
    most_ = std::max(most_, active_);
    cv_.notify_all();
    const bool met = cv_.wait_for(lock, std::chrono::minutes(2), [&] {
      return active_ >= expected_ || begun_ == total_;
    });
    --active_;
    if (!met) return {"", Fail("no other run came")};
    return {"", {}};
  }

  int most() {
    std::lock_guard lock(mu_);
    return most_;
  }

 private:
  const int expected_;
  const int total_;
  std::mutex mu_;
  std::condition_variable cv_;
  int active_ = 0;
  int begun_ = 0;
  int most_ = 0;
};

TEST(ToolGate, RunsAtMostItsSlotsAtOnce) {
  constexpr int kRuns = 9;
  for (int slots : {1, 2, 3}) {
    SCOPED_TRACE(slots);
    auto runner = std::make_shared<OverlapRunner>(slots, kRuns);
    libvips::ToolGate gate(runner, slots);
    std::vector<std::thread> threads;
    for (int i = 0; i < kRuns; ++i) {
      threads.emplace_back([&] { EXPECT_TRUE(gate.Run("t", {}).status); });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(runner->most(), slots);
  }
}

// One slot per online processor, counted here from /proc/cpuinfo.
TEST(ToolGate, DefaultsToOneSlotPerCore) {
  libvips::ToolGate gate(std::make_shared<SpawnProcessRunner>(), 0);
  std::ifstream cpuinfo("/proc/cpuinfo");
  size_t processors = 0;
  for (std::string line; std::getline(cpuinfo, line);)
    processors += line.starts_with("processor");
  ASSERT_GT(processors, 0u);
  EXPECT_EQ(gate.slots(), processors);
}

}  // namespace
}  // namespace brevalo::testing
