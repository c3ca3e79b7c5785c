#include "backend/image/memory.h"

#include <malloc.h>
#include <unistd.h>

#include <cstdio>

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

size_t ResidentBytes() {
  std::FILE* statm = std::fopen("/proc/self/statm", "re");
  if (statm == nullptr) return 0;
  unsigned long size = 0;
  unsigned long resident = 0;
  const int read = std::fscanf(statm, "%lu %lu", &size, &resident);
  std::fclose(statm);
  if (read != 2) return 0;
  return size_t(resident) * size_t(sysconf(_SC_PAGESIZE));
}

bool ReleaseUnusedMemoryAbove(size_t budget) {
  if (ResidentBytes() <= budget) return false;
  malloc_trim(0);
  return true;
}

}  // namespace brevalo::image
