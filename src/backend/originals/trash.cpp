#include "backend/originals/trash.h"

#include <dirent.h>
#include <fcntl.h>
#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <vector>

#include "backend/common/file.h"
#include "backend/common/path.h"
#include "backend/common/staged_file.h"

namespace brevalo::originals {
namespace {

std::string BaseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The folder at the top of the file system holding `folder`: the last
// parent on the same device.
std::optional<std::string> TopDir(std::string folder) {
  struct stat st;
  if (stat(folder.c_str(), &st) != 0) return std::nullopt;
  const dev_t device = st.st_dev;
  while (folder != "/") {
    const std::string parent = DirPath(folder);
    if (stat(parent.c_str(), &st) != 0 || st.st_dev != device) break;
    folder = parent;
  }
  return folder;
}

// The Trash folders a file once at `original` can be in.
std::vector<std::string> TrashFolders(const std::string& original) {
  std::vector<std::string> folders{JoinPath({g_get_user_data_dir(), "Trash"})};
  if (auto top = TopDir(DirPath(original))) {
    const std::string uid = std::to_string(getuid());
    folders.push_back(JoinPath({*top, ".Trash", uid}));
    folders.push_back(JoinPath({*top, ".Trash-" + uid}));
  }
  return folders;
}

}  // namespace

std::optional<FileId> IdOf(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return std::nullopt;
  return FileId{uint64_t(st.st_dev), uint64_t(st.st_ino)};
}

Status MoveToTrash(const std::string& path) {
  GFile* file = g_file_new_for_path(path.c_str());
  GError* error = nullptr;
  const bool trashed = g_file_trash(file, nullptr, &error);
  g_object_unref(file);
  if (trashed) return {};
  Error failed("trash " + path + ": " +
               (error ? error->message : "unknown failure"));
  if (error) g_error_free(error);
  return Fail(failed);
}

std::optional<Trashed> FindInTrash(const std::string& original, FileId id) {
  // The Trash names a file after its original, numbered on a clash
  // ("photo.jpg", "photo.2.jpg"): only names starting as its stem does are
  // looked at.
  const std::string base = BaseName(original);
  const std::string stem = base.substr(0, base.find('.', 1));
  for (const std::string& folder : TrashFolders(original)) {
    const std::string files = JoinPath({folder, "files"});
    DIR* dir = opendir(files.c_str());
    if (!dir) continue;
    std::optional<Trashed> found;
    while (dirent* entry = readdir(dir)) {
      const std::string_view name = entry->d_name;
      if (!name.starts_with(stem)) continue;
      struct stat st;
      if (fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
          FileId{uint64_t(st.st_dev), uint64_t(st.st_ino)} != id) {
        continue;
      }
      found =
          Trashed{JoinPath({files, std::string(name)}),
                  JoinPath({folder, "info", std::string(name) + ".trashinfo"})};
      break;
    }
    closedir(dir);
    if (found) return found;
  }
  return std::nullopt;
}

Status RestoreFromTrash(const Trashed& trashed, const std::string& original) {
  if (rename(trashed.file.c_str(), original.c_str()) != 0) {
    if (errno != EXDEV) {
      return Fail(Error::FromErrno(
          "move " + trashed.file + " back to " + original, errno));
    }
    // A Trash on another file system than the original's folder.
    auto opened = OpenRegularFile(trashed.file);
    if (!opened) return Fail(opened.error());
    auto copied = CopyFileAtomic(opened->fd.get(), original, 0666);
    if (!copied) return Fail(copied.error());
    unlink(trashed.file.c_str());
  }
  unlink(trashed.info.c_str());  // a stale record is harmless
  return {};
}

}  // namespace brevalo::originals
