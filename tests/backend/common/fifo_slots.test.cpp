// Slots handed out first come, first served: never more held than there are,
// and a freed slot goes to the longest waiter, longest by ticket when the
// waiters drew theirs before they arrived.
#include "backend/common/fifo_slots.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace brevalo {
namespace {

// Waits (a bounded time) until `slots` has `n` waiters.
void AwaitWaiters(FifoSlots& slots, size_t n) {
  const auto give_up =
      std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (slots.Waiting() != n) {
    ASSERT_LT(std::chrono::steady_clock::now(), give_up) << "waiters: " << n;
    std::this_thread::yield();
  }
}

TEST(FifoSlots, WaitersAreServedInArrivalOrder) {
  // One slot: each waiter is served only after the one before it gave the
  // slot back, so the order of service is the order of the records.
  FifoSlots slots(1);
  auto held = std::make_unique<FifoSlot>(slots);

  // Each waiter queues only after the one before it, so arrival order is
  // known; each records itself when served and gives its slot on at once.
  std::mutex mu;
  std::vector<int> served;
  std::vector<std::thread> threads;
  constexpr int kWaiters = 24;
  for (int i = 0; i < kWaiters; ++i) {
    threads.emplace_back([&, i] {
      FifoSlot slot(slots);
      std::lock_guard lock(mu);
      served.push_back(i);
    });
    AwaitWaiters(slots, i + 1);
  }
  held.reset();
  for (auto& t : threads) t.join();

  std::vector<int> arrival(kWaiters);
  for (int i = 0; i < kWaiters; ++i) arrival[i] = i;
  EXPECT_EQ(served, arrival);
  EXPECT_EQ(slots.Waiting(), 0u);
}

TEST(FifoSlots, TicketsDrawnEarlierAreServedFirstWhateverTheArrival) {
  // Work handed over in the order 0, 1, 2 draws its tickets then, but its
  // threads reach the slots in the order 2, 0, 1, behind a caller without a
  // ticket, who draws one on arrival and so comes after all three.
  FifoSlots slots(1);
  auto held = std::make_unique<FifoSlot>(slots);
  std::vector<uint64_t> tickets;
  for (int i = 0; i < 3; ++i) tickets.push_back(slots.Ticket());

  std::mutex mu;
  std::vector<int> served;
  std::vector<std::thread> threads;
  auto arrive = [&](int who) {
    threads.emplace_back([&, who] {
      std::unique_ptr<FifoSlot> slot =
          who < 0 ? std::make_unique<FifoSlot>(slots)
                  : std::make_unique<FifoSlot>(slots, tickets[who]);
      std::lock_guard lock(mu);
      served.push_back(who);
    });
    AwaitWaiters(slots, threads.size());
  };
  for (int who : {-1, 2, 0, 1}) arrive(who);
  held.reset();
  for (auto& t : threads) t.join();

  EXPECT_EQ(served, (std::vector<int>{0, 1, 2, -1}));
  EXPECT_EQ(slots.Waiting(), 0u);
}

TEST(FifoSlots, NeverMoreHeldThanThereAreSlots) {
  FifoSlots slots(3);
  std::atomic<int> holding{0};
  std::atomic<int> most{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 16; ++i) {
    threads.emplace_back([&] {
      for (int round = 0; round < 40; ++round) {
        FifoSlot slot(slots);
        const int now = ++holding;
        int seen = most.load();
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
        // Held a while, so that the others pile up behind it.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        --holding;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(most.load(), 3);
  // Every slot came back, and no more: three are taken without waiting, and
  // a fourth waits until one of them is given back.
  auto a = std::make_unique<FifoSlot>(slots);
  FifoSlot b(slots), c(slots);
  EXPECT_EQ(slots.Waiting(), 0u);
  std::thread fourth([&] { FifoSlot d(slots); });
  AwaitWaiters(slots, 1);
  a.reset();
  fourth.join();
}

}  // namespace
}  // namespace brevalo
