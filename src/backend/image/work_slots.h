// The process-wide limit on CPU-heavy image work (decoding, resizing,
// encoding, engine runs): at most one job per core runs at a time, so a batch
// of hundreds of photos never holds hundreds of decoded pictures at once.
//
// Thread safety: every function may be called from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace brevalo::image {

// How many jobs may run at once: the number of cores (at least 1), unless
// SetWorkSlotCount chose another count.
size_t WorkSlotCount();

// Sets how many jobs may run at once (at least 1). Only a call made before
// the first slot is taken has an effect; it returns whether it did.
bool SetWorkSlotCount(size_t count);

// A place in the queue for a slot, drawn when work is handed over: slots go
// to the earliest ticket among those waiting, and a slot taken without one
// draws one on arrival.
uint64_t TakeWorkTicket();

// Holds one of the process's slots for its lifetime; the constructor waits
// for a free one, in the place of `ticket` when given.
class WorkSlot {
 public:
  WorkSlot();
  explicit WorkSlot(std::optional<uint64_t> ticket);
  ~WorkSlot();
  WorkSlot(const WorkSlot&) = delete;
  WorkSlot& operator=(const WorkSlot&) = delete;
};

}  // namespace brevalo::image
