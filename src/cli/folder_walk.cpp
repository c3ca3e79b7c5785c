/*
 * Walks depth first: a folder is offered to the caller, its names are read and sorted, and then
 * files are reported and subfolders entered in that one order. AbsolutePath prepares a starting
 * path for such a walk.
 */
#include "cli/folder_walk.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <vector>

#include "backend/common/path.h"

namespace brevalo::cli {

void WalkFolder(const std::string& dir, const std::string& rel,
                const FolderVisit& visit) {
  struct stat st;
  if (stat(dir.c_str(), &st) != 0) return;
  if (visit.enter && !visit.enter(dir, rel, st)) return;
  DIR* handle = opendir(dir.c_str());
  if (!handle) {
    if (visit.unreadable) {
      visit.unreadable(dir, rel, errno);
    }
    return;
  }
  std::vector<std::string> names;
  while (dirent* entry = readdir(handle)) {
    if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
  }
  // Closed before the recursion, so a deep tree does not hold one open handle per level.
  closedir(handle);
  std::ranges::sort(names);
  for (const std::string& name : names) {
    const std::string path = JoinPath({dir, name});
    if (stat(path.c_str(), &st) != 0) continue;  // a dangling link
    if (S_ISDIR(st.st_mode)) {
      // The place grows by one name per level: "day1" inside "trip" becomes "trip/day1".
      WalkFolder(path, rel.empty() ? name : rel + "/" + name, visit);
    } else if (visit.file) {
      visit.file(path, rel, st);
    }
  }
}

std::string AbsolutePath(const std::string& path) {
  if (path.starts_with("/")) return CleanPath(path);
  char* cwd = getcwd(nullptr, 0);
  std::string base = cwd ? cwd : "/";
  free(cwd);
  return JoinPath({base, path});
}

}  // namespace brevalo::cli
