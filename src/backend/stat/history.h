// The run log: one entry per conversion run (its date, and per output
// format the files written and their bytes before and after), kept in
// "runs.json" beside "stats.json" for the pages' chart of savings.
//
// The log is only history: the totals never read it. A log that is missing
// or does not decode reads as empty; entries that do not decode are skipped.
// Append rewrites the whole file atomically (see LocalStore), keeping the
// readable entries of the last kKeptDays days and the new one.
//
// Thread safety: Append and Runs may be called from any thread; appends are
// serialised, so none is lost to another.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "backend/localstore/local_store.h"
#include "base/error.h"

namespace brevalo::stat {

// Files of one output format in one run, and their sizes in bytes.
struct FormatRun {
  int64_t Files = 0;   // files
  int64_t Before = 0;  // before: the sources' sizes
  int64_t After = 0;   // after: the outputs' sizes
  friend bool operator==(const FormatRun&, const FormatRun&) = default;
};

struct RunEntry {
  int64_t Date = 0;  // date: milliseconds since the Unix epoch, UTC
  // formats: by output extension, lower case, no dot ("webp").
  std::map<std::string, FormatRun> Formats;
  friend bool operator==(const RunEntry&, const RunEntry&) = default;
};

class History {
 public:
  static constexpr int64_t kKeptDays = 366;

  // saved false: Append writes nothing (a run that leaves the configuration
  // folder as it is).
  explicit History(localstore::LocalStore store, bool saved = true)
      : store_(std::move(store)), saved_(saved) {}

  // Adds run to the log, dropping the entries older than kKeptDays before
  // now_ms. A run without formats is not logged.
  Status Append(const RunEntry& run, int64_t now_ms);
  // The readable entries, oldest first.
  std::vector<RunEntry> Runs() const;
  // {"runs":[{"date":…,"files":…,"before":…,"after":…,
  //           "formats":{"webp":{"files":…,"before":…,"after":…}}}]}
  // where a run's files, before and after are its formats' sums.
  nlohmann::json GetHistory() const;

 private:
  localstore::LocalStore store_;
  bool saved_;
  std::mutex mu_;  // serialises Append
};

}  // namespace brevalo::stat
