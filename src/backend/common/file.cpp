/*
 * Opens, reads and replaces whole files, and clears out temporaries left by interrupted writes.
 * Reading goes through OpenRegularFile, which checks the descriptor it has already opened, so the
 * path cannot be swapped between check and use. Writing is handed to StagedFile, and the cleanup
 * finds leftovers by name, so the patterns in IsOwnTemporaryName must stay in step with the names
 * given to staged files. UniqueFd owns the descriptors, which is why the early returns need no
 * close of their own.
 */
#include "backend/common/file.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>

#include "backend/common/path.h"
#include "backend/common/staged_file.h"

namespace brevalo {

namespace {

// What a file that is not a regular one is, for failure texts.
const char* KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  return "another kind of file";
}

Error TooLarge(const std::string& path, int64_t max_size) {
  return Error("open " + path + ": larger than " + std::to_string(max_size) +
               " bytes");
}

// A name part made by g_mkstemp: six letters or digits.
bool IsRandomPart(std::string_view part) {
  if (part.size() != 6) return false;
  for (char c : part) {
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
          (c >= '0' && c <= '9')))
      return false;
  }
  return true;
}

}  // namespace

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) close(fd_);
}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  // Without this test, a self-move would close the descriptor and then store its number again as
  // if it were still open.
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    fd_ = other.release();
  }
  return *this;
}

// Ownership is given up before the close, so the destructor cannot close the same number again,
// even when close reports an error.
int UniqueFd::Close() { return close(release()); }

Result<OpenedFile> OpenRegularFile(const std::string& path, int64_t max_size) {
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer
  // (and a device may wait for its hardware); no regular file is affected.
  UniqueFd fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (fd.get() < 0) return Fail(Error::FromErrno("open " + path, errno));
  struct stat st;
  if (fstat(fd.get(), &st) != 0)
    return Fail(Error::FromErrno("open " + path, errno));
  if (!S_ISREG(st.st_mode)) {
    return Fail(Error("open " + path + ": not a regular file (" +
                      KindOf(st.st_mode) + ")"));
  }
  if (st.st_size > max_size) return Fail(TooLarge(path, max_size));
  // Reads of the descriptor handed on may block again, as usual.
  int flags = fcntl(fd.get(), F_GETFL);
  if (flags >= 0) fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
  return OpenedFile{std::move(fd), static_cast<int64_t>(st.st_size)};
}

Result<std::string> ReadFile(const std::string& path, int64_t max_size) {
  Result<OpenedFile> file = OpenRegularFile(path, max_size);
  if (!file) return Fail(file.error());
  std::string content;
  // Just a first guess at the length: the loop reads to the end of the file, whatever size was
  // seen at opening.
  content.reserve(static_cast<size_t>(file->size));
  char buffer[64 * 1024];
  for (;;) {
    ssize_t n = read(file->fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      // A signal arrived before any byte was read; nothing is lost, so the read is repeated.
      if (errno == EINTR) continue;
      return Fail(Error::FromErrno("read " + path, errno));
    }
    if (n == 0) break;
    // The file may have grown since it was opened.
    if (static_cast<int64_t>(content.size()) + n > max_size)
      return Fail(TooLarge(path, max_size));
    content.append(buffer, static_cast<size_t>(n));
  }
  return content;
}

Status WriteFileAtomic(const std::string& path, const std::string& content,
                       mode_t mode) {
  auto staged = StagedFile::Create(path, mode);
  if (!staged) return Fail(staged.error());
  if (Status s = staged->Write(content); !s) return s;
  return staged->Commit();
}

bool IsOwnTemporaryName(std::string_view name) {
  // ".NAME.tmp-XXXXXX"
  constexpr std::string_view kTmp = ".tmp-";
  constexpr size_t kTail = kTmp.size() + 6;
  // The tail is 5 + 6 = 11 characters, so a length above 12 leaves at least one for NAME:
  // ".a.tmp-Ab12Cd" has 13 and passes.
  if (name.size() > 1 + kTail && name.front() == '.' &&
      name.substr(name.size() - kTail, kTmp.size()) == kTmp &&
      IsRandomPart(name.substr(name.size() - 6))) {
    return true;
  }
  // ".brevalo-tmp-XXXXXX-NAME"
  if (name.starts_with(kStagedOutputPrefix)) {
    std::string_view rest = name.substr(kStagedOutputPrefix.size());
    // Six random characters, the dash and at least one character of NAME, hence more than 7.
    return rest.size() > 7 && IsRandomPart(rest.substr(0, 6)) && rest[6] == '-';
  }
  return false;
}

int RemoveStaleTemporaries(const std::string& dir,
                           std::chrono::seconds min_age) {
  UniqueFd dir_fd(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir_fd.get() < 0) return 0;
  // fdopendir takes the descriptor over; closedir closes it.
  DIR* listing = fdopendir(dir_fd.get());
  if (listing == nullptr) return 0;
  // Released once fdopendir has succeeded: on failure UniqueFd must still close the descriptor,
  // while after success a second close could hit an unrelated file that reused the number.
  const int fd = dir_fd.release();
  const time_t cutoff = time(nullptr) - static_cast<time_t>(min_age.count());
  int removed = 0;
  while (struct dirent* entry = readdir(listing)) {
    if (!IsOwnTemporaryName(entry->d_name)) continue;
    struct stat st;
    // Looked up relative to the open folder, so a rename of `dir` meanwhile does not matter. A
    // symbolic link is reported as itself and then fails the S_ISREG test.
    if (fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    // With min_age 3600 at time 10000 the cutoff is 6400: a file modified at 6400 stays, one at
    // 6399 goes.
    if (!S_ISREG(st.st_mode) || st.st_mtime >= cutoff) continue;
    if (unlinkat(fd, entry->d_name, 0) == 0) ++removed;
  }
  closedir(listing);
  return removed;
}

Status MakeDirs(const std::string& dir, mode_t mode) {
  if (g_mkdir_with_parents(dir.c_str(), static_cast<int>(mode)) != 0)
    return Fail(Error::FromErrno("mkdir " + dir, errno));
  return {};
}

}  // namespace brevalo
