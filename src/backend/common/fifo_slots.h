// A count of slots handed out first come, first served, for limiting how many
// threads do some work at once.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>

namespace brevalo {

// A freed slot goes straight to the longest waiter and wakes only that one.
// A hundred workers waiting for two cores must not all wake whenever a core
// is freed, as they do on the standard library's semaphore (libstdc++ 12
// wakes every waiter at each release), and work taken in some order gets
// its slots in that order.
//
// Thread safety: every method may be called from any thread.
class FifoSlots {
 public:
  explicit FifoSlots(size_t count);
  FifoSlots(const FifoSlots&) = delete;
  FifoSlots& operator=(const FifoSlots&) = delete;

  // Waits until a slot is free and every earlier waiter has had one.
  void Acquire();
  // Gives a slot back, to the longest waiter if there is one.
  void Release();
  // How many callers wait in Acquire.
  size_t Waiting();

 private:
  struct Waiter {
    std::condition_variable cv;
    bool given = false;
  };

  std::mutex mu_;  // guards everything below
  size_t free_;
  std::deque<Waiter*> waiters_;  // oldest first
};

// Holds one slot of `slots` for its lifetime; the constructor waits for it.
class FifoSlot {
 public:
  explicit FifoSlot(FifoSlots& slots) : slots_(&slots) { slots_->Acquire(); }
  ~FifoSlot() { slots_->Release(); }
  FifoSlot(const FifoSlot&) = delete;
  FifoSlot& operator=(const FifoSlot&) = delete;

 private:
  FifoSlots* slots_;
};

}  // namespace brevalo
