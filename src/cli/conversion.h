// One command-line conversion: hands the inputs to the file manager in
// batches (each file's intake on its own thread, as the window's page sends
// them; same-named files kept in one batch), runs the manager's conversion for
// each batch and reports every file through Report. The pipeline, naming,
// restore rule and statistics are the file manager's.
//
// Ownership: borrows the application object, whose shell context must be a
// CliContext; its callbacks are set for the length of Run.
//
// Thread safety: Run is called once, from one thread.
#pragma once

#include <cstdio>
#include <mutex>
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

 private:
  struct Slot {
    Input input;
    int64_t size = 0;
    bool finished = false;  // reported
    std::string cause;      // from the run's failure log line
  };
  // The slots in batches of about kBatch; files whose main outputs would
  // share a path are put in one batch, so that one run names them apart.
  std::vector<std::vector<size_t>> Batches(const config::Config& config) const;
  // Hands the batch's slots over and converts them in one run.
  void ConvertBatch(const std::vector<size_t>& batch);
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

}  // namespace brevalo::cli
