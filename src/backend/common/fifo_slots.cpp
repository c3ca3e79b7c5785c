#include "backend/common/fifo_slots.h"

namespace brevalo {

FifoSlots::FifoSlots(size_t count) : free_(count) {}

uint64_t FifoSlots::Ticket() {
  std::lock_guard lock(mu_);
  return next_ticket_++;
}

void FifoSlots::Acquire() { Acquire(Ticket()); }

void FifoSlots::Acquire(uint64_t ticket) {
  std::unique_lock lock(mu_);
  if (free_ > 0 && waiters_.empty()) {
    --free_;
    return;
  }
  Waiter me;
  waiters_.emplace(ticket, &me);
  me.cv.wait(lock, [&] { return me.given; });
}

void FifoSlots::Release() {
  std::lock_guard lock(mu_);
  if (waiters_.empty()) {
    ++free_;
    return;
  }
  Waiter* next = waiters_.begin()->second;
  waiters_.erase(waiters_.begin());
  next->given = true;
  // Under the lock: the waiter's condition lives on its stack, and it may
  // return as soon as it sees `given`.
  next->cv.notify_one();
}

size_t FifoSlots::Waiting() {
  std::lock_guard lock(mu_);
  return waiters_.size();
}

}  // namespace brevalo
