// --skip-unchanged: which inputs of a run are already done, told by the
// stamps every run leaves on its outputs (backend/image/stamp.h).
//
// An input is unchanged when every output the run would write for it exists,
// is at least as new as the source, and carries a stamp (see stamp.h) from
// the same source (path, size and time) and the same settings that still
// matches the output itself. An output that replaced its own source (in
// place, same extension) is unchanged while its stamp matches it.
//
// Leaving a file out of a run must not change the names the others get:
// when it would (same names apart only by the run's numbering), the files
// that share a name are converted again, and when even that does not
// settle the names, nothing is skipped.
//
// Ownership: keeps the plan of the run; borrows the settings service, which
// outlives it.
// Thread safety: Unchanged from one thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "backend/config/config.h"
#include "backend/image/stamp.h"
#include "cli/inputs.h"

namespace brevalo::cli {

class UnchangedFiles {
 public:
  // Plans the outputs of `inputs` with the current settings of `config` and
  // notes each source as it is now.
  UnchangedFiles(const config::Config& config,
                 const std::vector<Input>& inputs);

  // For each input: its main output when the run may skip it, else "".
  std::vector<std::string> Unchanged() const;

 private:
  bool Done(size_t index) const;

  const config::Config& config_;
  std::vector<Input> inputs_;
  std::string settings_;
  std::vector<std::vector<std::string>> plan_;
  std::vector<std::optional<image::FileId>> sources_;
};

}  // namespace brevalo::cli
