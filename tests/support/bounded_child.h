// Runs a piece of a test in a child process that cannot take the machine
// down: its address space is capped and it is killed when it outlives a
// generous limit. For code that, when faulty, reads for ever or grows without
// bound (a FIFO nobody writes to, /dev/zero).
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace brevalo::testing {

struct ChildOutcome {
  bool passed = false;  // the body returned true
  std::string how;      // "exit 1", "signal 14 (timed out)", "memory grew
                        // by more than 64 MiB", ... when not
};

// Forks; the child sets its address-space limit to `memory_bytes`, arms an
// alarm of `seconds` and runs the body. It passes when the body returns true
// and the child's peak memory grew by at most 64 MiB meanwhile. Call it
// while the test runs no other threads.
ChildOutcome RunBounded(const std::function<bool()>& body,
                        size_t memory_bytes = size_t{1} << 30,
                        unsigned seconds = 60);

}  // namespace brevalo::testing
