// One command-line conversion: hands every input to the file manager (a few
// intake threads at a time, each file numbered by its place on the command
// line), runs the manager's conversion once for all of them, so that output
// names are claimed across the whole invocation, and reports every file
// through Report. The pipeline, naming,
// restore rule and statistics are the file manager's.
//
// Ownership: borrows the application object, whose shell context must be a
// CliContext; its callbacks are set for the length of Run.
//
// Thread safety: Run is called once, from one thread.
#pragma once

#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/app.h"
#include "backend/config/config.h"
#include "cli/cli_context.h"
#include "cli/inputs.h"
#include "cli/report.h"

namespace brevalo::cli {

class Conversion {
 public:
  Conversion(App& app, CliContext& context, bool terminal, bool json);
  // Converts every input; returns the exit status (0 all converted, 1 not).
  int Run(std::vector<Input> inputs);

  // Set before Run. By input index: the main output of an input that is
  // reported as skipped, not converted ("" for the others).
  std::vector<std::string> unchanged;
  // Set before Run. Names this process's shard ("K/N") in the JSON lines.
  void SetShard(const std::string& text) { report_.SetShard(text); }

 private:
  struct Slot {
    Input input;
    int64_t size = 0;
    bool finished = false;             // reported
    std::string cause;                 // from the file's "conversion:failed"
    std::optional<BudgetMiss> missed;  // its outputs missed the size budget
    std::string metadata_not_kept;     // what its outputs' format cannot hold
    bool first_frame_only = false;     // an animation written as one frame
  };
  // Hands every slot not yet finished over and converts them in one run.
  void ConvertAll();
  Slot* Find(const std::string& id);

  App& app_;
  CliContext& context_;
  Report report_;
  std::mutex mu_;  // guards the slots' finished and cause
  std::vector<Slot> slots_;
};

// Writes "SOURCE -> OUTPUT" for every output a run would write (the
// variants, then the main output) and "skip SOURCE: why" for inputs that
// cannot be converted.
void PrintPlan(const config::Config& config, const std::vector<Input>& inputs,
               std::FILE* out);

// Why an input cannot be converted with these settings ("" when it can).
std::string Problem(const Input& input, const config::App& settings);

// The type an input is converted as: the format its first bytes name, as
// intake decides it (image::SourceType), else its extension.
std::string TypeOf(const Input& input);

}  // namespace brevalo::cli
