/*
 * Checks that a bridge holds calls until its start-up hook has ended, then runs them side by side
 * and hands each outcome to a callback. Bindings are filled first and moved into the bridge, and
 * StartUp is given the hook. Promises and a latch carry progress between the test's thread and the
 * ones running the hook and the calls.
 */
#include "shell/bridge/bridge.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <latch>
#include <thread>

namespace brevalo::shell::bridge {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// A call made before start-up runs only after the hook has returned: the
// operation sees what the hook did last, and the answer orders after it.
TEST(Bridge, HoldsCallsUntilStartUpHasFinished) {
  std::atomic<bool> started{false};
  std::atomic<bool> answered_during_start_up{false};
  std::atomic<bool> answered{false};
  Bindings bindings;
  bindings.Add("test.Service.Started", [&] { return started.load(); });
  Bridge bridge(std::move(bindings));

  std::promise<CallOutcome> outcome_promise;
  bridge.Call("test.Service.Started", json::array(), [&](CallOutcome o) {
    answered = true;
    outcome_promise.set_value(std::move(o));
  });
  std::future<CallOutcome> answer = outcome_promise.get_future();

  std::promise<void> release;
  std::promise<void> hook_running;
  // The gate is a shared future because the lambda can then be copied; a plain future can only be
  // moved.
  bridge.StartUp([&, gate = release.get_future().share()] {
    hook_running.set_value();
    gate.wait();
    // Read before started is set, so an answer sent too early is caught here.
    answered_during_start_up = answered.load();
    started = true;
  });
  // Without this wait, started() could be checked before the hook had even begun.
  hook_running.get_future().wait();
  EXPECT_FALSE(bridge.started());

  release.set_value();
  // Stops the test on a timeout, as get() below would otherwise block for good.
  ASSERT_EQ(answer.wait_for(60s), std::future_status::ready);
  CallOutcome outcome = answer.get();
  EXPECT_TRUE(outcome.ok());
  EXPECT_EQ(outcome.result, true);  // the operation saw start-up done
  EXPECT_FALSE(answered_during_start_up);
  EXPECT_TRUE(bridge.started());
}

TEST(Bridge, RunsCallsAtTheSameTime) {
  // Two calls that each wait for the other: they finish only if both run
  // at once.
  std::latch both(2);
  Bindings bindings;
  bindings.Add("test.Service.Meet", [&] {
    both.arrive_and_wait();
    return std::string("met");
  });
  Bridge bridge(std::move(bindings));
  bridge.StartUp([] {});

  std::promise<void> first_done, second_done;
  for (auto* done : {&first_done, &second_done}) {
    // The pointer is captured by value because the loop variable is gone by the time the callback
    // runs; the promises live on.
    bridge.Call("test.Service.Meet", json::array(), [done](CallOutcome o) {
      EXPECT_EQ(o.result, "met");
      done->set_value();
    });
  }
  EXPECT_EQ(first_done.get_future().wait_for(60s), std::future_status::ready);
  EXPECT_EQ(second_done.get_future().wait_for(60s), std::future_status::ready);
}

TEST(Bridge, OpensTheGateEvenWhenStartUpThrows) {
  Bindings bindings;
  bindings.Add("test.Service.Ping", [] { return 1; });
  Bridge bridge(std::move(bindings));
  ::testing::internal::CaptureStderr();
  bridge.StartUp([] { throw std::runtime_error("no settings"); });
  CallOutcome outcome = bridge.CallAndWait("test.Service.Ping", json::array());
  EXPECT_EQ(outcome.result, 1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "start-up hook failed: no settings\n");
}

}  // namespace
}  // namespace brevalo::shell::bridge
