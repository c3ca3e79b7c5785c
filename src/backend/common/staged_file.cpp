#include "backend/common/staged_file.h"

#include <errno.h>
#include <fcntl.h>
#include <glib.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "backend/common/path.h"

namespace brevalo {

namespace {

// The path to replace: the file a symbolic link names, else `path` itself.
// A link whose file does not exist yet names the file to create, as writing
// through the link in place would; chains of links are followed as far as
// the system itself follows them.
std::string ResolveLink(const std::string& path, int depth = 0) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  char resolved[PATH_MAX];
  if (realpath(path.c_str(), resolved) != nullptr) return resolved;
  if (depth >= 40) return path;  // a loop of links: replace this one
  gchar* target = g_file_read_link(path.c_str(), nullptr);
  if (target == nullptr) return path;
  std::string next = g_path_is_absolute(target)
                         ? std::string(target)
                         : JoinPath({DirPath(path), target});
  g_free(target);
  return ResolveLink(next, depth + 1);
}

// Flushes the folder's entry list so the rename itself survives a crash.
void SyncDir(const std::string& dir) {
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

// Whether copy_file_range failed only because it cannot copy between these
// two files (other file systems, kernels or file kinds).
bool CannotCopyHere(int err) {
  return err == EXDEV || err == ENOSYS || err == EOPNOTSUPP || err == EINVAL ||
         err == EBADF || err == ETXTBSY;
}

}  // namespace

Result<StagedFile> StagedFile::Create(const std::string& destination,
                                      mode_t mode) {
  std::string target = ResolveLink(destination);
  const std::string dir = DirPath(target);
  const std::string name = BaseName(target);

  // g_mkstemp_full replaces the last "XXXXXX": ours, or one inside the name.
  // Either way the path is unique, stays in `dir` and keeps the name's
  // extension last. It creates the file with O_EXCL and `mode`, so the kernel
  // applies the file-creation mask.
  std::string tmp =
      JoinPath({dir, std::string(kStagedOutputPrefix) + "XXXXXX-" + name});
  UniqueFd fd(g_mkstemp_full(tmp.data(), O_RDWR | O_CLOEXEC,
                             static_cast<int>(mode & 07777)));
  if (fd.get() < 0) return Fail(Error::FromErrno("create " + target, errno));

  struct stat st;
  mode_t bits = mode & 07777;
  if (stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    bits = st.st_mode & 07777;  // the replaced file keeps its own
  } else if (fstat(fd.get(), &st) == 0) {
    bits = st.st_mode & 07777;  // mode less the mask, as created
  }
  return StagedFile(std::move(tmp), std::move(target), std::move(fd), bits);
}

StagedFile::StagedFile(StagedFile&& other) noexcept
    : path_(std::move(other.path_)),
      target_(std::move(other.target_)),
      fd_(std::move(other.fd_)),
      bits_(other.bits_) {
  other.path_.clear();
}

StagedFile::~StagedFile() {
  if (!path_.empty()) unlink(path_.c_str());
}

Status StagedFile::Write(std::string_view content) {
  return WriteAll(fd_.get(), content, target_);
}

Result<int64_t> StagedFile::CopyFrom(int fd) {
  return CopyAll(fd, fd_.get(), target_);
}

Result<int64_t> StagedFile::Size() const {
  struct stat st;
  if (stat(path_.c_str(), &st) != 0) {
    return Fail(Error::FromErrno("stat " + target_, errno));
  }
  return int64_t(st.st_size);
}

Status StagedFile::Commit() {
  auto fail = [&](Error error) {
    unlink(path_.c_str());
    path_.clear();
    return Fail(std::move(error));
  };
  // Another writer may have made the file anew under this name: flush and
  // set the bits of what is there now.
  if (fd_.get() >= 0 && fd_.Close() != 0) {
    return fail(Error::FromErrno("write " + target_, errno));
  }
  UniqueFd fd(open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (fd.get() < 0) return fail(Error::FromErrno("open " + target_, errno));
  if (fchmod(fd.get(), bits_) != 0) {
    return fail(Error::FromErrno("chmod " + target_, errno));
  }
  if (fsync(fd.get()) != 0) {
    return fail(Error::FromErrno("write " + target_, errno));
  }
  fd.Close();
  if (rename(path_.c_str(), target_.c_str()) != 0) {
    return fail(Error::FromErrno("rename " + target_, errno));
  }
  path_.clear();
  SyncDir(DirPath(target_));
  return {};
}

Status WriteAll(int fd, std::string_view content, const std::string& path) {
  size_t done = 0;
  while (done < content.size()) {
    ssize_t n = write(fd, content.data() + done, content.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(Error::FromErrno("write " + path, errno));
    }
    done += static_cast<size_t>(n);
  }
  return {};
}

Result<int64_t> CopyAll(int from, int to, const std::string& path) {
  off_t offset = 0;
  bool copy_range = true;
  char buffer[64 * 1024];
  for (;;) {
    ssize_t n;
    if (copy_range) {
      n = copy_file_range(from, &offset, to, nullptr, size_t{1} << 30, 0);
      if (n < 0 && offset == 0 && CannotCopyHere(errno)) {
        copy_range = false;
        continue;
      }
    } else {
      n = pread(from, buffer, sizeof buffer, offset);
      if (n > 0) {
        if (auto st = WriteAll(to, {buffer, size_t(n)}, path); !st) {
          return Fail(st.error());
        }
        offset += n;
      }
    }
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(Error::FromErrno("copy to " + path, errno));
    }
    if (n == 0) return int64_t(offset);
  }
}

Result<int64_t> CopyFileAtomic(int fd, const std::string& destination,
                               mode_t mode) {
  auto staged = StagedFile::Create(destination, mode);
  if (!staged) return Fail(staged.error());
  auto copied = staged->CopyFrom(fd);
  if (!copied) return copied;
  if (auto st = staged->Commit(); !st) return Fail(st.error());
  return copied;
}

}  // namespace brevalo
