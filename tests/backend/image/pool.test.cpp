#include "backend/image/pool.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
#include <latch>
#include <thread>
#include <utility>

#include "backend/image/priority.h"

namespace brevalo::image {
namespace {

using namespace std::chrono_literals;

// Polls cond for up to a minute.
template <typename Cond>
bool Eventually(Cond cond) {
  for (int i = 0; i < 6000; ++i) {
    if (cond()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return cond();
}

TEST(Pool, RunsEveryTaskAndMakesWorkersOnlyOnDemand) {
  Pool pool(100, 10s);
  std::atomic<int> ran{0};
  for (int i = 0; i < 3; ++i) {
    // One at a time: a finished worker is reused instead of making another.
    std::promise<void> done;
    ASSERT_TRUE(pool.Submit([&] {
      ++ran;
      done.set_value();
    }));
    done.get_future().wait();
    ASSERT_TRUE(Eventually([&] { return pool.idle_workers() == 1; }));
    EXPECT_EQ(pool.workers(), 1u);
  }
  EXPECT_EQ(ran, 3);
}

TEST(Pool, HandOverWaitsWhileAllWorkersAreBusy) {
  Pool pool(3, 10s);
  std::latch release(1);
  std::atomic<int> started{0};
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(pool.Submit([&] {
      ++started;
      release.wait();
    }));
  }
  ASSERT_TRUE(Eventually([&] { return started == 3; }));
  auto fourth = std::async(std::launch::async,
                           [&] { return pool.Submit([&] { ++started; }); });
  // The fourth hand-over is inside Submit, blocked: its task has not run.
  ASSERT_TRUE(Eventually([&] { return pool.waiting_submitters() == 1; }));
  EXPECT_EQ(started, 3);
  EXPECT_EQ(pool.workers(), 3u);
  release.count_down();
  EXPECT_TRUE(fourth.get());
  EXPECT_EQ(pool.waiting_submitters(), 0u);
  EXPECT_TRUE(Eventually([&] { return started == 4; }));
  EXPECT_LE(pool.workers(), 3u);
}

TEST(Pool, EndsIdleWorkersAfterTheTimeout) {
  Pool pool(100, 50ms);
  std::latch release(1);
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(pool.Submit([&] { release.wait(); }));
  }
  EXPECT_EQ(pool.workers(), 5u);
  release.count_down();
  EXPECT_TRUE(Eventually([&] { return pool.workers() == 0; }));
  // A later task makes a new worker.
  std::promise<void> done;
  ASSERT_TRUE(pool.Submit([&] { done.set_value(); }));
  EXPECT_EQ(done.get_future().wait_for(5s), std::future_status::ready);
}

TEST(Pool, CloseLetsRunningWorkFinishAndRefusesWaitingAndLaterTasks) {
  Pool pool(2, 10s);
  std::latch release(1);
  std::atomic<int> finished{0};
  std::atomic<int> started{0};
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(pool.Submit([&] {
      ++started;
      release.wait();
      ++finished;
    }));
  }
  ASSERT_TRUE(Eventually([&] { return started == 2; }));
  std::atomic<bool> waiting_ran{false};
  auto waiting = std::async(std::launch::async, [&] {
    return pool.Submit([&] { waiting_ran = true; });
  });
  ASSERT_TRUE(Eventually([&] { return pool.waiting_submitters() == 1; }));

  pool.Close();
  EXPECT_FALSE(waiting.get());
  EXPECT_FALSE(pool.Submit([&] { waiting_ran = true; }));
  pool.Close();  // a second close does nothing
  EXPECT_TRUE(pool.closed());

  EXPECT_EQ(finished, 0);
  release.count_down();
  EXPECT_TRUE(Eventually([&] { return pool.workers() == 0; }));
  EXPECT_EQ(finished, 2);
  EXPECT_FALSE(waiting_ran);
}

TEST(Pool, CapacityBoundsWorkersUnderManySubmitters) {
  Pool pool(4, 10s);
  std::atomic<int> running{0};
  std::atomic<int> peak{0};
  std::atomic<int> done{0};
  std::vector<std::thread> submitters;
  for (int t = 0; t < 8; ++t) {
    submitters.emplace_back([&] {
      for (int i = 0; i < 25; ++i) {
        ASSERT_TRUE(pool.Submit([&] {
          int now = ++running;
          int seen = peak.load();
          while (now > seen && !peak.compare_exchange_weak(seen, now)) {
          }
          std::this_thread::sleep_for(1ms);
          --running;
          ++done;
        }));
      }
    });
  }
  for (auto& t : submitters) t.join();
  EXPECT_TRUE(Eventually([&] { return done == 200; }));
  EXPECT_LE(peak, 4);
  EXPECT_LE(pool.workers(), 4u);
}

// The calling thread's nice value.
int ThreadNice() {
  return getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
}

// The nice value of a process the calling thread starts.
int ChildNice() {
  FILE* out = popen("nice", "r");
  if (!out) return -100;
  int nice = -100;
  if (fscanf(out, "%d", &nice) != 1) nice = -100;
  pclose(out);
  return nice;
}

// A background pool's workers run kBackgroundNiceStep below the thread that
// made the pool, and so do the processes they start (the engine route's
// `vips`); an ordinary pool's keep the caller's priority. The caller itself
// is never lowered.
TEST(Pool, BackgroundWorkersAndTheirChildrenRunBelowTheCaller) {
  struct Case {
    bool background;
    int step;
  };
  for (const Case c : {Case{false, 0}, Case{true, kBackgroundNiceStep}}) {
    SCOPED_TRACE(c.background ? "background" : "ordinary");
    const int caller = ThreadNice();
    Pool pool(2, 10s, c.background);
    std::promise<std::pair<int, int>> seen;
    ASSERT_TRUE(pool.Submit([&] {
      seen.set_value({ThreadNice(), ChildNice()});
    }));
    const auto [worker, child] = seen.get_future().get();
    const int expected = std::min(caller + c.step, 19);
    EXPECT_EQ(worker, expected);
    EXPECT_EQ(child, expected);
    EXPECT_EQ(ThreadNice(), caller);
  }
}

}  // namespace
}  // namespace brevalo::image
