/*
 * Stages uploaded files on disk under two size limits and remembers which output paths may be
 * fetched. Begin cleans the name, checks the declared size and opens a new file in its own
 * numbered sub-folder; the Receiver it returns takes the bytes through Write and hands over the
 * path in Finish. Bytes are reserved in the shared counter before they are written, and Drop gives
 * them back together with the file. A Receiver keeps a pointer to its Uploads, which must
 * therefore outlive it.
 */
#include "shell/serve/uploads.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace brevalo::shell::serve {
namespace {

constexpr size_t kMaxNameBytes = 200;

std::string TooLarge(std::string_view name, std::string_view what,
                     int64_t limit) {
  return fmt::format("{} is larger than the limit of {} bytes {}", name, limit,
                     what);
}

}  // namespace

// The order matters: the path is cut off first, then leading dots and spaces go. "../../.bashrc"
// becomes "bashrc", "C:\pics\a.png" becomes "a.png", and "dir/" leaves nothing and becomes
// "upload".
std::string SanitiseName(std::string_view name) {
  const size_t slash = name.find_last_of("/\\");
  if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
  std::string clean;
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7f) continue;
    if (clean.empty() && (c == '.' || c == ' ')) continue;
    clean.push_back(char(c));
  }
  while (!clean.empty() && clean.back() == ' ') clean.pop_back();
  if (clean.size() > kMaxNameBytes) {
    // With 199 ASCII bytes followed by a two-byte character and more, byte 200 is a continuation
    // byte, so the cut moves back to 199 and drops the character whole.
    size_t cut = kMaxNameBytes;
    // Not inside a UTF-8 sequence: continuation bytes are 10xxxxxx.
    while (cut > 0 && (static_cast<unsigned char>(clean[cut]) & 0xC0) == 0x80)
      --cut;
    clean.resize(cut);
  }
  // Names of another encoding are kept readable rather than refused.
  if (!g_utf8_validate(clean.data(), gssize(clean.size()), nullptr)) {
    gchar* valid = g_utf8_make_valid(clean.data(), gssize(clean.size()));
    clean = valid;
    g_free(valid);
  }
  return clean.empty() ? "upload" : clean;
}

Result<std::unique_ptr<Uploads>> Uploads::Create(UploadLimits limits) {
  std::string pattern =
      std::string(g_get_tmp_dir()) + "/brevalo-uploads-XXXXXX";
  // mkdtemp replaces the X characters in place, so `pattern` holds the real folder name
  // afterwards.
  if (!mkdtemp(pattern.data())) {
    return Fail(Error::FromErrno("create the folder of uploads", errno));
  }
  return std::unique_ptr<Uploads>(new Uploads(pattern, limits));
}

Uploads::~Uploads() { RemoveFolder(); }

// Errors are ignored since the destructor calls this too; a second call finds no folder and does
// nothing.
void Uploads::RemoveFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

// Test and addition share one lock. With 100 bytes left, two uploads asking for 80 each cannot
// both succeed.
bool Uploads::Reserve(int64_t bytes) {
  std::lock_guard lock(mu_);
  if (staged_ + bytes > limits_.total) return false;
  staged_ += bytes;
  return true;
}

void Uploads::Release(int64_t bytes) {
  std::lock_guard lock(mu_);
  staged_ -= bytes;
}

Result<Uploads::Receiver> Uploads::Begin(std::string_view name,
                                         int64_t declared_size) {
  const std::string clean = SanitiseName(name);
  if (declared_size > limits_.per_file) {
    return Fail(TooLarge(clean, "per file", limits_.per_file));
  }
  // Only an early refusal: nothing is reserved here, so several uploads may pass together and
  // Write decides later. The lambda holds the lock just for the read.
  if (declared_size > limits_.total - [&] {
        std::lock_guard lock(mu_);
        return staged_;
      }()) {
    return Fail(TooLarge(clean, "of uploads in all", limits_.total));
  }
  uint64_t n;
  {
    std::lock_guard lock(mu_);
    n = ++next_;
  }
  const std::string folder = fmt::format("{}/{}", folder_, n);
  if (mkdir(folder.c_str(), 0700) != 0) {
    return Fail(Error::FromErrno("stage " + clean, errno));
  }
  const std::string path = folder + "/" + clean;
  const int fd =
      open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    // Saved first because rmdir may overwrite errno.
    const int err = errno;
    rmdir(folder.c_str());
    return Fail(Error::FromErrno("stage " + clean, err));
  }
  return Receiver(*this, folder, path, fd);
}

Uploads::Receiver::Receiver(Uploads& owner, std::string folder,
                            std::string path, int fd)
    : owner_(&owner),
      folder_(std::move(folder)),
      path_(std::move(path)),
      fd_(fd) {}

// The source ends with no descriptor, no path and no counted bytes, so its destructor neither
// deletes the file nor releases its bytes.
Uploads::Receiver::Receiver(Receiver&& other) noexcept
    : owner_(other.owner_),
      folder_(std::move(other.folder_)),
      path_(std::move(other.path_)),
      fd_(std::exchange(other.fd_, -1)),
      written_(std::exchange(other.written_, 0)) {
  other.path_.clear();
}

Uploads::Receiver::~Receiver() {
  if (fd_ >= 0 || !path_.empty()) Drop();
}

// Leaves the object empty, so the destructor after a failed Write finds nothing more to undo.
void Uploads::Receiver::Drop() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (!path_.empty()) {
    unlink(path_.c_str());
    rmdir(folder_.c_str());
    path_.clear();
  }
  owner_->Release(written_);
  written_ = 0;
}

Status Uploads::Receiver::Write(const char* data, size_t size) {
  // Taken before any Drop, which clears path_.
  const std::string name = path_.substr(path_.rfind('/') + 1);
  if (written_ + int64_t(size) > owner_->limits_.per_file) {
    Drop();
    return Fail(TooLarge(name, "per file", owner_->limits_.per_file));
  }
  if (!owner_->Reserve(int64_t(size))) {
    Drop();
    return Fail(TooLarge(name, "of uploads in all", owner_->limits_.total));
  }
  // Counted before the write, so a Drop after a partial write releases the full reservation.
  written_ += int64_t(size);
  // write may take fewer bytes than asked; the loop goes on with the rest.
  while (size > 0) {
    const ssize_t n = write(fd_, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      Error failed = Error::FromErrno("stage " + name, errno);
      Drop();
      return Fail(failed);
    }
    data += n;
    size -= size_t(n);
  }
  return {};
}

Result<std::string> Uploads::Receiver::Finish() {
  // fd_ is cleared before the result is known, so Drop does not close the descriptor a second
  // time.
  if (close(std::exchange(fd_, -1)) != 0) {
    Error failed = Error::FromErrno("stage " + path_, errno);
    Drop();
    return Fail(failed);
  }
  // Stays staged until the server ends; its bytes stay counted.
  written_ = 0;
  // The emptied path tells the destructor that the file now belongs to the caller.
  return std::exchange(path_, {});
}

void Uploads::NoteOutput(const std::string& path) {
  std::lock_guard lock(mu_);
  outputs_.insert(path);
}

bool Uploads::IsOutput(const std::string& path) const {
  std::lock_guard lock(mu_);
  return outputs_.contains(path);
}

}  // namespace brevalo::shell::serve
