#include "backend/image/work_slots.h"

#include <sched.h>

#include <algorithm>
#include <semaphore>
#include <thread>

namespace brevalo::image {
namespace {

constexpr std::ptrdiff_t kMaxSlots = 1024;

std::counting_semaphore<kMaxSlots>& Slots() {
  static std::counting_semaphore<kMaxSlots> slots(
      static_cast<std::ptrdiff_t>(WorkSlotCount()));
  return slots;
}

}  // namespace

size_t WorkSlotCount() {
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

WorkSlot::WorkSlot() { Slots().acquire(); }
WorkSlot::~WorkSlot() { Slots().release(); }

}  // namespace brevalo::image
