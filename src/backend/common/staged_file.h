// A whole file written under a temporary name beside its destination and
// moved into place only when complete: a reader, or a crash at any point,
// sees the old file or the new one, never a mix or a shortened file, and a
// failed or abandoned write leaves the destination untouched. Both routes of
// the image pipeline, and the settings files, write through it.
//
// Destination: when it is a symbolic link, the file the link names is
// replaced and the link stays (a link whose file is missing names the file to
// create). Permission bits: an existing destination keeps its own; a new one
// gets `mode` less the process's file-creation mask. They are applied when the
// file is committed, so they hold also when another program (the engine's
// tool) wrote the temporary file.
//
// Temporary name: ".brevalo-tmp-XXXXXX-NAME" in the destination's folder, NAME
// being the destination's file name, so a tool that chooses the format by the
// extension sees the same one (IsOwnTemporaryName recognises it).
//
// Ownership: the object owns the temporary file until Commit; destroying it
// uncommitted removes the file. Not thread-safe: one writer per object.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "backend/common/file.h"
#include "base/error.h"

namespace brevalo {

class StagedFile {
 public:
  // Creates the empty temporary file beside `destination`. Fails when the
  // folder is missing or not writable: "create <destination>: <cause>".
  // Every failure names the destination, never the temporary name, and
  // keeps the errno value it came from.
  static Result<StagedFile> Create(const std::string& destination, mode_t mode);

  StagedFile(StagedFile&& other) noexcept;
  StagedFile& operator=(StagedFile&&) = delete;
  ~StagedFile();

  // Where the content goes (for a writer other than this object).
  const std::string& path() const { return path_; }
  // The file Commit replaces (the destination, links resolved).
  const std::string& target() const { return target_; }

  // Appends `content` to the temporary file.
  Status Write(std::string_view content);
  // Appends the whole content of the open file `fd`, from its start whatever
  // its position, with copy_file_range (read and write where the system
  // cannot copy between the two files). Returns the bytes copied.
  Result<int64_t> CopyFrom(int fd);
  // The temporary file's size as its writer left it.
  Result<int64_t> Size() const;

  // Flushes the file to disk, gives it its permission bits and renames it
  // over the destination. On failure the temporary file is removed and the
  // destination is untouched.
  Status Commit();

 private:
  StagedFile(std::string path, std::string target, UniqueFd fd, mode_t bits)
      : path_(std::move(path)),
        target_(std::move(target)),
        fd_(std::move(fd)),
        bits_(bits) {}

  std::string path_;  // "" once committed or moved from
  std::string target_;
  UniqueFd fd_;  // open for writing until Commit
  mode_t bits_;  // permission bits the committed file gets
};

// Writes all of `content` to `fd`; failures name `path`, the file written.
Status WriteAll(int fd, std::string_view content, const std::string& path);

// Appends the whole content of the open file `from` (from its start, whatever
// its position) to `to`, with copy_file_range, or by reading and writing
// where the system cannot copy between the two files. Returns the bytes
// copied; failures name `path`, the file written.
Result<int64_t> CopyAll(int from, int to, const std::string& path);

// Copies the whole file open at `fd` to `destination` through a StagedFile:
// the destination is replaced only by a complete copy. Returns the bytes
// copied.
Result<int64_t> CopyFileAtomic(int fd, const std::string& destination,
                               mode_t mode);

}  // namespace brevalo
