// Running the external tool: one program started directly (no shell) with an
// argument list, its standard output and standard error collected together
// in arrival order, its exit status checked.
//
// ProcessRunner is the one side effect of the engine; tests substitute a
// recording runner to pin arguments or to watch how many runs overlap.
//
// ToolGate bounds how many tool processes run at once: every run of the
// engine passes through it and waits for a free slot. The tool is itself
// multi-threaded, so more processes than cores only add memory, not speed.
//
// Thread safety: SpawnProcessRunner and ToolGate may be used from any number
// of threads at once.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "backend/common/fifo_slots.h"
#include "base/error.h"

namespace brevalo::libvips {

// What one run gave: the collected output (empty when the program could not
// start) and whether it succeeded. A failure is the start error's text, or
// "exit status N" / "signal N" when the program ended badly, or says that
// the run's limit passed or that it was stopped.
struct RunResult {
  std::string output;
  Status status;
};

// What may end a run before its program does. A run without either waits
// for the program however long it takes (a large image can take long).
struct RunLimits {
  // A program still running this long after it started is killed and the
  // run fails (its output so far is dropped). For queries that answer at
  // once when the path names the tool, and may never end when it names some
  // other program (an editor waiting for its terminal). On Linux such a
  // program is also killed when the application ends before the limit.
  std::optional<std::chrono::milliseconds> time;
  // A stop requested here kills the program and fails the run.
  std::stop_token stop;
};

class ProcessRunner {
 public:
  virtual ~ProcessRunner() = default;
  // Runs program with args (args excludes the program itself) and waits for
  // it to end or for one of `limits` to end it. A runner without a clock or
  // a way to stop may ignore the limits.
  virtual RunResult Run(const std::string& program,
                        const std::vector<std::string>& args,
                        const RunLimits& limits) = 0;
};

// The real runner. The program is started with posix_spawn (fork on Linux
// for a timed run, which needs a step in the child), its output is read
// through one pipe with poll, and the runner waits for exactly that process
// (through a pidfd on Linux), so a run depends on no main loop, no SIGCHLD
// handler and no helper thread, and every wait is bounded by the program's
// own end, the time limit or the stop. A killed program is always reaped.
class SpawnProcessRunner : public ProcessRunner {
 public:
  RunResult Run(const std::string& program,
                const std::vector<std::string>& args,
                const RunLimits& limits) override;
};

// A counting gate in front of a runner.
class ToolGate {
 public:
  // slots == 0 means one slot per processor core.
  ToolGate(std::shared_ptr<ProcessRunner> runner, std::size_t slots);

  // A held slot; released when destroyed.
  class Slot {
   public:
    explicit Slot(ToolGate& gate) : held_(gate.slots_in_use_) {}

   private:
    FifoSlot held_;
  };

  // Waits for a slot, runs, releases the slot.
  RunResult Run(const std::string& program,
                const std::vector<std::string>& args);
  // Runs while the caller already holds a slot (so a caller can re-check
  // some state after waiting and skip the run).
  RunResult RunHeld(const Slot& slot, const std::string& program,
                    const std::vector<std::string>& args);

  std::size_t slots() const { return slots_; }

 private:
  std::shared_ptr<ProcessRunner> runner_;
  std::size_t slots_;
  FifoSlots slots_in_use_;  // waiters are served in arrival order
};

}  // namespace brevalo::libvips
