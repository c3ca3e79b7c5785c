// A zip archive of files (libzip), for "Download all" of brevalo-serve.
//
// Entries are stored, not compressed: the outputs are compressed images, so
// deflating them would only cost time.
//
// Thread safety: free functions.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "base/error.h"

namespace brevalo::shell::serve {

// One file of an archive: its name inside it and the file on disk.
struct ZipEntry {
  std::string name;
  std::string path;
};

// The archive's entries for `paths`: each named by its file name, a name
// already taken numbered as "NAME (2).EXT", "NAME (3).EXT", ...
std::vector<ZipEntry> ZipEntries(const std::vector<std::string>& paths);

// Writes the archive to `zip_path` (replacing it). Fails with "zip: cause"
// naming the entry that could not be added.
Status WriteZip(const std::string& zip_path,
                const std::vector<ZipEntry>& entries);

}  // namespace brevalo::shell::serve
