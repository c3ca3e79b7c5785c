// How the process allocates the large buffers of image work.
//
// A decoded photo, libjpeg's coefficient arrays and libwebp's planes are tens
// of megabytes each. By default the C library maps each one afresh and gives
// it back on release, so every picture pays for faulting in zeroed pages
// again; on virtual machines that costs as much as decoding. Keeping released
// memory in the process lets the next picture reuse pages already mapped.
// The work in flight is bounded (work slots), so what is kept stays bounded
// too, except for fragmentation: pictures of different sizes leave holes
// that a long batch adds up. ReleaseUnusedMemoryAbove gives the free memory
// back whenever the process holds more than a budget, so a batch of any
// length stays within it; ReleaseUnusedMemory gives it back when a batch is
// over.
//
// Thread safety: ReuseImageMemory must be called once at start-up, before any
// thread other than the caller exists. ReleaseUnusedMemory may be called from
// any thread.
#pragma once

#include <cstddef>

namespace brevalo::image {

// Serves every allocation from one heap that is not returned to the system
// after each release. Returns false when the C library refused a setting
// (allocation then behaves as by default).
bool ReuseImageMemory();

// Returns the free memory of the heap to the system.
void ReleaseUnusedMemory();

// The resident memory above which ReleaseUnusedMemoryAbove trims the heap.
inline constexpr size_t kKeptMemoryBudget = size_t{512} << 20;

// Returns the free memory of the heap to the system when the process's
// resident memory exceeds `budget` bytes; otherwise keeps it for reuse.
// Returns whether it trimmed.
bool ReleaseUnusedMemoryAbove(size_t budget);

// The process's resident memory in bytes, or 0 when it cannot be read.
size_t ResidentBytes();

}  // namespace brevalo::image
