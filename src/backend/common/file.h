// Whole-file reads and crash-safe whole-file writes.
//
// Thread safety: the functions share no state; concurrent calls on the same
// path are safe in the sense that each write is whole (see WriteFileAtomic).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"

namespace brevalo {

// Permission bits of every output image (less the file-creation mask; a
// replaced file keeps its own).
inline constexpr mode_t kOutputMode = 0666;

// The largest file that is read whole: 2 GiB.
inline constexpr int64_t kMaxReadSize = int64_t{2} << 30;

// An open file descriptor, closed when the object goes out of scope.
class UniqueFd {
 public:
  explicit UniqueFd(int fd = -1) : fd_(fd) {}
  ~UniqueFd();
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const { return fd_; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  // Closes now and returns close's result, which is where some file systems
  // report a failed write.
  int Close();

 private:
  int fd_;
};

// A regular file opened for reading, and its size when it was opened.
struct OpenedFile {
  UniqueFd fd;
  int64_t size = 0;
};

// Opens a path that comes from outside (a page, the command line) for
// reading. The open never blocks (a FIFO nobody writes to, a device), and
// only a regular file of at most `max_size` bytes is accepted. Failures name
// the path: "open PATH: <cause>", "open PATH: not a regular file (a folder)"
// (or a FIFO, a socket, a character device, a block device), "open PATH:
// larger than 2147483648 bytes". Symbolic links are followed.
Result<OpenedFile> OpenRegularFile(const std::string& path,
                                   int64_t max_size = kMaxReadSize);

// The whole content of the regular file at `path`, opened as
// OpenRegularFile does; a file that grows past `max_size` while being read
// fails the same way. Read failures are "read <path>: <cause>".
Result<std::string> ReadFile(const std::string& path,
                             int64_t max_size = kMaxReadSize);

// Replaces the file at `path` with `content` through a StagedFile
// (staged_file.h): a reader, or a crash at any point, sees either the old
// content or the new one, whole. An existing file keeps its permission bits,
// a new one gets `mode` less the file-creation mask; a symbolic link is
// written through. On failure the old file is untouched and the temporary
// file is removed. Two writes of the same path at the same time both succeed
// and the file ends holding one of the two contents, whole.
Status WriteFileAtomic(const std::string& path, const std::string& content,
                       mode_t mode);

// The name prefix of staged files (".brevalo-tmp-XXXXXX-NAME", see
// staged_file.h).
inline constexpr std::string_view kStagedOutputPrefix = ".brevalo-tmp-";

// Whether `name` (a file name, no folder) is one of this program's own
// temporary files beside the files it writes: ".brevalo-tmp-XXXXXX-NAME" of
// a staged file, or ".NAME.tmp-XXXXXX" that earlier versions wrote, where
// XXXXXX is six letters or digits.
bool IsOwnTemporaryName(std::string_view name);

// Removes from `dir` (not its subfolders) the temporary files that an
// interrupted write (a crash, kill -9) left behind: regular files whose
// names IsOwnTemporaryName accepts and that were last modified more than
// `min_age` ago, so that a write in progress is never disturbed. Symbolic
// links and every other file are left alone. Returns how many were removed;
// a folder that cannot be read removes nothing.
int RemoveStaleTemporaries(
    const std::string& dir,
    std::chrono::seconds min_age = std::chrono::hours(1));

// Creates `dir` and any missing parents with `mode` (less the file-creation
// mask). An existing folder is left as it is.
Status MakeDirs(const std::string& dir, mode_t mode);

}  // namespace brevalo
