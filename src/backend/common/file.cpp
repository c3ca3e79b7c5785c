#include "backend/common/file.h"

#include <errno.h>
#include <fcntl.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "backend/common/path.h"

namespace brevalo {

namespace {

// Closes a descriptor when it goes out of scope.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  // Closes now and reports the failure of close, which is where some file
  // systems report a failed write.
  int Close() {
    int rc = close(fd_);
    fd_ = -1;
    return rc;
  }

 private:
  int fd_;
};

Status WriteAll(int fd, const std::string& content, const std::string& path) {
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

}  // namespace

Result<std::string> ReadFile(const std::string& path) {
  Fd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return Fail(Error::FromErrno("open " + path, errno));
  std::string content;
  // One allocation for a regular file; other files grow as they are read.
  struct stat st;
  if (fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    content.reserve(static_cast<size_t>(st.st_size));
  }
  char buffer[64 * 1024];
  for (;;) {
    ssize_t n = read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(Error::FromErrno("read " + path, errno));
    }
    if (n == 0) break;
    content.append(buffer, static_cast<size_t>(n));
  }
  return content;
}

Status WriteFileAtomic(const std::string& path, const std::string& content,
                       mode_t mode) {
  const std::string target = ResolveLink(path);
  const std::string dir = DirPath(target);
  size_t slash = target.rfind('/');
  std::string base =
      slash == std::string::npos ? target : target.substr(slash + 1);

  struct stat old;
  bool exists = stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode);

  // g_mkstemp_full creates the file with O_EXCL and `mode`, so the kernel
  // applies the file-creation mask for us.
  std::string tmp = JoinPath({dir, "." + base + ".tmp-XXXXXX"});
  Fd fd(g_mkstemp_full(tmp.data(), O_WRONLY | O_CLOEXEC,
                       static_cast<int>(mode & 07777)));
  if (fd.get() < 0) return Fail(Error::FromErrno("create " + tmp, errno));

  auto fail = [&](Error error) {
    unlink(tmp.c_str());
    return Fail(std::move(error));
  };
  if (exists && fchmod(fd.get(), old.st_mode & 07777) != 0)
    return fail(Error::FromErrno("chmod " + tmp, errno));
  if (Status s = WriteAll(fd.get(), content, tmp); !s) return fail(s.error());
  if (fsync(fd.get()) != 0) return fail(Error::FromErrno("sync " + tmp, errno));
  if (fd.Close() != 0) return fail(Error::FromErrno("close " + tmp, errno));
  if (rename(tmp.c_str(), target.c_str()) != 0)
    return fail(Error::FromErrno("rename " + tmp + " " + target, errno));
  SyncDir(dir);
  return {};
}

Status MakeDirs(const std::string& dir, mode_t mode) {
  if (g_mkdir_with_parents(dir.c_str(), static_cast<int>(mode)) != 0)
    return Fail(Error::FromErrno("mkdir " + dir, errno));
  return {};
}

}  // namespace brevalo
