// Caps the size of any file this process writes (RLIMIT_FSIZE) while in
// scope, so a write past `bytes` fails with EFBIG instead of raising SIGXFSZ.
// It works for root too, unlike folder permissions. Restores the old limit
// and signal disposition when it goes out of scope. Not thread-safe: the cap
// holds for the whole process, so no other thread may write files meanwhile.
#pragma once

#include <signal.h>
#include <sys/resource.h>

#include <cstddef>
#include <stdexcept>

namespace brevalo::testing {

class FileSizeLimit {
 public:
  explicit FileSizeLimit(std::size_t bytes) {
    if (getrlimit(RLIMIT_FSIZE, &old_) != 0)
      throw std::runtime_error("getrlimit failed");
    old_handler_ = signal(SIGXFSZ, SIG_IGN);
    struct rlimit tight = old_;
    tight.rlim_cur = bytes;
    if (setrlimit(RLIMIT_FSIZE, &tight) != 0) {
      signal(SIGXFSZ, old_handler_);
      throw std::runtime_error("setrlimit failed");
    }
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    signal(SIGXFSZ, old_handler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  struct rlimit old_;
  sighandler_t old_handler_;
};

}  // namespace brevalo::testing
