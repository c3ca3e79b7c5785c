// A count of slots handed out first come, first served, for limiting how many
// threads do some work at once.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>

namespace brevalo {

// A freed slot goes straight to the longest waiter and wakes only that one.
// A hundred workers waiting for two cores must not all wake whenever a core
// is freed, as they do on the standard library's semaphore (libstdc++ 12
// wakes every waiter at each release), and work taken in some order gets
// its slots in that order.
//
// "Longest" is by ticket: a caller that waits without one draws one on
// arrival. Work handed over in some order can draw its tickets at hand-over
// and wait with them, so that it is served in that order, not in the order
// its threads happen to reach Acquire (a worker that first reads a large
// file arrives late).
//
// Thread safety: every method may be called from any thread.
class FifoSlots {
 public:
  explicit FifoSlots(size_t count);
  FifoSlots(const FifoSlots&) = delete;
  FifoSlots& operator=(const FifoSlots&) = delete;

  // The next ticket: later than every ticket drawn before it.
  uint64_t Ticket();
  // Waits until a slot is free and every waiter with an earlier ticket has
  // had one; without a ticket, with one drawn now. A slot freed while only
  // later tickets wait goes to them: an earlier ticket that has not arrived
  // keeps no slot idle.
  void Acquire();
  void Acquire(uint64_t ticket);
  // Gives a slot back, to the waiter with the earliest ticket if any.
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
  uint64_t next_ticket_ = 0;
  std::multimap<uint64_t, Waiter*> waiters_;  // by ticket
};

// Holds one slot of `slots` for its lifetime; the constructor waits for it.
class FifoSlot {
 public:
  explicit FifoSlot(FifoSlots& slots) : slots_(&slots) { slots_->Acquire(); }
  FifoSlot(FifoSlots& slots, uint64_t ticket) : slots_(&slots) {
    slots_->Acquire(ticket);
  }
  ~FifoSlot() { slots_->Release(); }
  FifoSlot(const FifoSlot&) = delete;
  FifoSlot& operator=(const FifoSlot&) = delete;

 private:
  FifoSlots* slots_;
};

}  // namespace brevalo
