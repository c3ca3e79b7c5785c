// The desktop's Trash (the freedesktop.org Trash standard, through
// GIO): moving a file there, finding it again, and taking it back out.
//
// A trashed file keeps its inode (GIO moves it within its file system), so
// the file is found again by its device and inode number, whatever name the
// Trash gave it.
//
// Thread safety: free functions; the file system is the only shared state.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

#include "base/error.h"

namespace brevalo::originals {

// One file on its file system.
struct FileId {
  uint64_t device = 0;
  uint64_t inode = 0;
  friend bool operator==(const FileId&, const FileId&) = default;
};

// The id of the file at `path` (a link is not followed); nullopt when
// there is none.
std::optional<FileId> IdOf(const std::string& path);

// Moves `path` to the Trash of its file system, with its .trashinfo.
// Fails with "trash PATH: cause" when that file system has no Trash the
// user can write (GIO's own cause).
Status MoveToTrash(const std::string& path);

// A trashed file: its content under "files/" and its record under "info/".
struct Trashed {
  std::string file;
  std::string info;
};

// Where the file `id`, once at `original`, now is in a Trash: the home
// Trash ($XDG_DATA_HOME/Trash) or the Trash at the top of the original
// folder's file system. nullopt when it is in none of them.
std::optional<Trashed> FindInTrash(const std::string& original, FileId id);

// Moves a trashed file back to `original` (replacing whatever is there) and
// removes its record from the Trash.
Status RestoreFromTrash(const Trashed& trashed, const std::string& original);

}  // namespace brevalo::originals
