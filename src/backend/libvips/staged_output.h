// An output file written under a temporary name beside its destination and
// moved into place only when the writer succeeded, so a failed or interrupted
// write never truncates or replaces an existing file (in overwrite mode the
// destination may be the user's source image).
//
// The temporary name keeps the destination's file name at its end
// (".brevalo-tmp-XXXXXX-<name>"), so a tool that chooses the format from the
// extension sees the same one. It is created empty, exclusively, with
// permission bits 0666 less the file-creation mask; the writer overwrites it.
//
// Ownership: the object owns the temporary file until Commit; destroying it
// uncommitted removes the file. Not thread-safe; one writer per object.
#pragma once

#include <string>

#include "base/error.h"

namespace brevalo::libvips {

class StagedOutput {
 public:
  static Result<StagedOutput> Create(const std::string& destination);

  StagedOutput(StagedOutput&& other) noexcept;
  StagedOutput& operator=(StagedOutput&&) = delete;
  ~StagedOutput();

  // Where the writer writes.
  const std::string& path() const { return path_; }

  // Renames the temporary file to the destination. On failure the temporary
  // file is removed and the destination is untouched.
  Status Commit();

 private:
  StagedOutput(std::string path, std::string destination)
      : path_(std::move(path)), destination_(std::move(destination)) {}

  std::string path_;  // "" once committed or moved from
  std::string destination_;
};

}  // namespace brevalo::libvips
