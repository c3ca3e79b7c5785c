// --watch: keeps running and converts each image that lands in (or changes
// under) the watched folders once it has settled, until SIGINT or SIGTERM.
//
// A file has settled when it was closed after its last write (or moved in
// whole) and then stayed the same size and time for the settle period; one
// still open for writing is never taken, however long it rests. Folders
// made later are watched as they appear, and the files already in them are
// taken once they rest. Hidden entries, files of other extensions, the
// output folder (and everything below it) and the outputs this watch wrote
// itself are left alone. Outputs are named as in a batch run, in the
// output folder under the file's folder relative to the watched one (a
// file straight in the watched folder lands in the output folder itself).
// A stop signal lets the batch in hand finish.
//
// Uses inotify; one thread; the stop signals must be blocked in every thread
// first (BlockStopSignals, before any other thread starts).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "backend/config/config.h"
#include "cli/inputs.h"

namespace brevalo::cli {

// Blocks SIGINT and SIGTERM in the calling thread and in the threads it
// starts afterwards, so that Watch reads them instead of dying.
void BlockStopSignals();

struct WatchOptions {
  std::vector<std::string> folders;  // as given
  double settle_seconds = 1.0;
};

// Converts `inputs` and returns the exit status of that batch (0 all
// converted).
using ConvertBatch = std::function<int(std::vector<Input> inputs)>;

// Watches until a stop signal (returns 0, or 1 when a batch failed) or
// until every watched folder is gone (1). A folder that is missing or not
// a folder at the start: a message on standard error and 2, watching
// nothing. `config` names the outputs, so that they are not taken in.
int Watch(const WatchOptions& options, const config::Config& config,
          const ConvertBatch& convert);

}  // namespace brevalo::cli
