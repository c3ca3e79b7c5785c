// What the file manager says about the files it takes in and converts, and
// about each conversion run, as typed values. Every file that a description
// names ends in one report: FileDone, FileFailed (at intake or in a run) or
// FileSkipped (a stopped run did not start it); every run ends in one
// RunDone, after the reports of all of its files. The pages' events are one
// observer (app/run_events.h), brevalo-cli's report another
// (cli/conversion.h).
//
// Thread safety: reports come from the run's workers and from intake calls,
// on many threads at once; an observer takes them so.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "base/error.h"

namespace brevalo::image {

// Who a report is about: the page's row id, the base name and the source.
struct FileRef {
  std::string id;
  std::string name;
  std::string source;
};

struct FileDone {
  FileRef file;
  std::string output;   // the main output written, "/" separated
  int64_t size = 0;     // its size (the source's when the source was kept)
  int64_t before = 0;   // the source's size
  int64_t savings = 0;  // the source's size less the main output's
  // Set when an output missed the size budget even at the lowest quality
  // tried: the budget, and the size of the largest output that missed it.
  std::optional<int64_t> budget;
  int64_t over_budget_size = 0;
  // What the outputs' format could not hold of the kept metadata ("GIF
  // holds none"); empty when nothing.
  std::string metadata_not_kept;
  // The source is an animation and the main output holds its first frame
  // only (image/file.h's FirstFrameOnly).
  bool first_frame_only = false;
  // How the outputs were written: the members image/look_fields.h names
  // ("format", "quality", "score", ...), to be merged into the file's
  // event as they are; empty when Write recorded none.
  nlohmann::json look = nlohmann::json::object();
};

struct FileFailed {
  FileRef file;
  Error cause;       // the whole text, naming the real output
  std::string code;  // the kind of failure (common/failure_code.h)
  bool at_intake = false;
};

struct FileSkipped {
  FileRef file;
};

struct RunDone {
  int64_t count = 0;    // files handled, converted or failed
  int64_t resizes = 0;  // count times the settings' size entries
  int64_t savings = 0;  // bytes
  int64_t time = 0;     // milliseconds
};

class RunObserver {
 public:
  virtual ~RunObserver() = default;
  virtual void OnFileDone(const FileDone& done) = 0;
  virtual void OnFileFailed(const FileFailed& failed) = 0;
  virtual void OnFileSkipped(const FileSkipped& skipped) = 0;
  virtual void OnRunDone(const RunDone& run) = 0;
};

}  // namespace brevalo::image
