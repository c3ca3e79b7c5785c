// Lists the image files below a dropped or chosen folder, for the pages to
// turn into rows.
//
// The walk goes down every sub-folder, following symbolic links to folders
// but entering each folder (by device and inode) at most once, so a link
// loop ends. Names starting with "." (hidden files and folders) are skipped,
// and so are folders that cannot be read. A file is listed when its
// extension, in any case, is one of the eleven image types the pages accept.
//
// Thread safety: keeps no state; calls may run at the same time.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace brevalo::image {

struct FolderListing {
  // Full paths in byte order of the path, at most the limit of them.
  std::vector<std::string> files;
  // How many were found in all, the ones beyond the limit included.
  size_t total = 0;
};

// The image files below `folder`. A path that is not a readable folder
// (a regular file, a missing path) gives an empty listing.
FolderListing ListImageFiles(const std::string& folder, size_t limit);

}  // namespace brevalo::image
