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
// Thread safety: GioProcessRunner and ToolGate may be used from any number of
// threads at once.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "backend/common/fifo_slots.h"
#include "base/error.h"

namespace brevalo::libvips {

// What one run gave: the collected output (empty when the program could not
// start) and whether it succeeded. A failure is the start error's text, or
// "exit status N" / "signal N" when the program ended badly.
struct RunResult {
  std::string output;
  Status status;
};

class ProcessRunner {
 public:
  virtual ~ProcessRunner() = default;
  // Runs program with args (args excludes the program itself) and waits for
  // it to end, without a time limit.
  virtual RunResult Run(const std::string& program,
                        const std::vector<std::string>& args) = 0;
  // Run, but a program still running after `limit` is killed and the run
  // fails (its output so far is dropped). For queries that answer at once
  // when the path names the tool, and may never end when it names some
  // other program (an editor waiting for its terminal). A runner without a
  // clock may ignore the limit, as this default does.
  virtual RunResult RunWithin(const std::string& program,
                              const std::vector<std::string>& args,
                              std::chrono::milliseconds limit) {
    (void)limit;
    return Run(program, args);
  }
};

// The real runner (GSubprocess, stderr merged into stdout).
class GioProcessRunner : public ProcessRunner {
 public:
  RunResult Run(const std::string& program,
                const std::vector<std::string>& args) override;
  RunResult RunWithin(const std::string& program,
                      const std::vector<std::string>& args,
                      std::chrono::milliseconds limit) override;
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
