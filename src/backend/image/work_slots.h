// The process-wide limit on CPU-heavy image work (decoding, resizing,
// encoding, engine runs): at most one job per core runs at a time, so a batch
// of hundreds of photos never holds hundreds of decoded pictures at once.
//
// Thread safety: every function may be called from any thread.
#pragma once

#include <cstddef>

namespace brevalo::image {

// How many jobs may run at once: the number of cores (at least 1).
size_t WorkSlotCount();

// Holds one slot for its lifetime; the constructor waits for a free one.
class WorkSlot {
 public:
  WorkSlot();
  ~WorkSlot();
  WorkSlot(const WorkSlot&) = delete;
  WorkSlot& operator=(const WorkSlot&) = delete;
};

}  // namespace brevalo::image
