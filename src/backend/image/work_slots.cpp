#include "backend/image/work_slots.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "backend/common/fifo_slots.h"

namespace brevalo::image {
namespace {

constexpr size_t kMaxSlots = 1024;

// The count chosen by SetWorkSlotCount (0: none), and whether the slots
// were made, after which it no longer changes.
std::atomic<size_t> chosen_count{0};
std::atomic<bool> slots_made{false};

FifoSlots& Slots() {
  static FifoSlots slots([] {
    slots_made = true;
    return WorkSlotCount();
  }());
  return slots;
}

}  // namespace

size_t WorkSlotCount() {
  if (size_t chosen = chosen_count.load()) return chosen;
  static const size_t count = [] {
    // The cores this process may run on, which can be fewer than the
    // machine has.
    size_t cores = std::thread::hardware_concurrency();
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) cores = CPU_COUNT(&set);
    return std::clamp<size_t>(cores, 1, size_t{kMaxSlots});
  }();
  return count;
}

bool SetWorkSlotCount(size_t count) {
  if (slots_made.load()) return false;
  chosen_count = std::clamp<size_t>(count, 1, size_t{kMaxSlots});
  return true;
}

uint64_t TakeWorkTicket() { return Slots().Ticket(); }

WorkSlot::WorkSlot() { Slots().Acquire(); }
WorkSlot::WorkSlot(std::optional<uint64_t> ticket) {
  if (ticket) {
    Slots().Acquire(*ticket);
  } else {
    Slots().Acquire();
  }
}
WorkSlot::~WorkSlot() { Slots().Release(); }

}  // namespace brevalo::image
