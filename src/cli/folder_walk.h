// The one walk over a folder tree that brevalo-cli makes, for its inputs
// (inputs.h) and for its watch (watch.h): entries in name order, hidden ones
// skipped, symbolic links followed (a dangling one is passed over), and each
// folder entered only when `enter` lets it, which is how a caller ends link
// loops and leaves folders out.
//
// Thread safety: touches only the file system and the caller's functions.
#pragma once

#include <sys/stat.h>

#include <functional>
#include <string>

namespace brevalo::cli {

struct FolderVisit {
  // A folder, before its entries; `rel` is its place below the walk's
  // start. False: not walked.
  std::function<bool(const std::string& dir, const std::string& rel,
                     const struct stat& st)>
      enter;
  // A folder entered that could not be opened, with the errno value.
  std::function<void(const std::string& dir, const std::string& rel,
                     int error_number)>
      unreadable;
  // Every entry that is not a folder, in the folder at `rel`.
  std::function<void(const std::string& path, const std::string& rel,
                     const struct stat& st)>
      file;
};

// Walks the folder `dir`, whose place is `rel` ("" for the start itself).
void WalkFolder(const std::string& dir, const std::string& rel,
                const FolderVisit& visit);

// `path` made absolute against the working folder, and cleaned.
std::string AbsolutePath(const std::string& path);

}  // namespace brevalo::cli
