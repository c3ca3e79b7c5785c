#include "backend/image/memory.h"

#include <malloc.h>

namespace brevalo::image {

bool ReuseImageMemory() {
  // One arena: a worker thread's own arena cannot hold blocks larger than
  // its 64 MB heaps and maps them separately whatever the settings.
  // No separate mappings for large blocks, and no trimming of the heap top
  // after each release.
  bool ok = mallopt(M_ARENA_MAX, 1) == 1;
  ok = mallopt(M_MMAP_MAX, 0) == 1 && ok;
  ok = mallopt(M_TRIM_THRESHOLD, 1 << 30) == 1 && ok;
  return ok;
}

void ReleaseUnusedMemory() { malloc_trim(0); }

}  // namespace brevalo::image
