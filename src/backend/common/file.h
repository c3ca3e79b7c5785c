// Whole-file reads and crash-safe whole-file writes.
//
// Thread safety: the functions share no state; concurrent calls on the same
// path are safe in the sense that each write is whole (see WriteFileAtomic).
#pragma once

#include <sys/types.h>

#include <string>

#include "backend/common/error.h"

namespace brevalo {

// The whole content of the file at `path`. Fails with
// "open <path>: <cause>" or "read <path>: <cause>" (a folder fails too).
Result<std::string> ReadFile(const std::string& path);

// Replaces the file at `path` with `content` so that a reader (or a crash at
// any point) sees either the old content or the new one, never a mix or a
// shortened file: the content goes to a new temporary file in the same
// folder, is flushed to disk, and the temporary file is renamed over `path`.
//
// Permission bits: an existing file keeps its own; a new file gets `mode`
// less the process's file-creation mask. When `path` is a symbolic link the
// file it points to is replaced and the link stays.
//
// On failure the old file is untouched and the temporary file is removed.
// Two writes of the same path at the same time both succeed and the file
// ends holding one of the two contents, whole.
Status WriteFileAtomic(const std::string& path, const std::string& content,
                       mode_t mode);

// Creates `dir` and any missing parents with `mode` (less the file-creation
// mask). An existing folder is left as it is.
Status MakeDirs(const std::string& dir, mode_t mode);

}  // namespace brevalo
