// The output paths of one conversion run, so that no two outputs of a run
// land on the same file.
//
// Every file of the run has a turn: its place in hand-over order, fixed when
// the run starts. A file names its outputs in its own turn, after every
// earlier file has ended its turn, so the same files in the same order always
// get the same names, whichever worker happens to be first. A path is handed
// out once per run: a later claim of a path already claimed gets the first
// free "NAME (2).EXT", "NAME (3).EXT", ... (the number goes before the last
// "." of the file name). Each file's own source path is reserved for that
// file from the start, so no other output of the run replaces a source of the
// run. Files on disk are not looked at: outputs of earlier runs are replaced.
//
// Thread safety: every method may be called from any thread. Each turn must
// be ended once (End is idempotent, and a turn may be ended without having
// begun), or every later Begin waits for ever.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace brevalo::image {

class OutputClaims {
 public:
  // sources[i] is the source path of the file whose turn is i.
  explicit OutputClaims(const std::vector<std::string>& sources);

  // Waits until every turn before `turn` has ended.
  void Begin(size_t turn);
  // In `turn`, between Begin and End: the path at which to write the output
  // named `path`: `path` itself while it is free (or the turn's own source),
  // else its first free numbered form.
  std::string Claim(size_t turn, const std::string& path);
  // Ends `turn`; later turns may then begin.
  void End(size_t turn);

 private:
  struct Holder {
    size_t turn;
    bool reserved;  // a source path its file has not claimed yet
  };

  std::mutex mu_;  // guards everything below
  // Each waiting Begin, by turn. An ended turn wakes only the waiters whose
  // turn has come: a run's hundred workers waiting on one condition would
  // all wake at every file, and keep the cores busy with nothing but that.
  std::multimap<size_t, std::condition_variable*> waiting_;
  std::unordered_map<std::string, Holder> claimed_;  // by cleaned path
  std::vector<bool> ended_;
  size_t next_ = 0;  // the first turn not yet ended
};

// `path` with " (n)" put before the last "." of its file name, or at its end
// when the file name holds no ".".
std::string NumberedPath(const std::string& path, int n);

}  // namespace brevalo::image
