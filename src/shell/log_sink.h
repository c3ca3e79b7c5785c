// The log sink shared by every shell: one line per message on the standard
// error stream, "TRA | ", "DEB | ", "INF | ", "WAR | " or "ERR | " followed by
// the message and a line break. Lines below the threshold are dropped.
//
// Thread safety: Write may be called from any thread; each line goes out in
// one write under the sink's lock, so lines never interleave.
#pragma once

#include <mutex>
#include <string>
#include <string_view>

#include "base/context.h"

namespace brevalo::shell {

// Debug for development builds (BREVALO_DEVELOPMENT), error otherwise.
LogLevel DefaultLogThreshold();

// "TAG | message\n".
std::string FormatLogLine(LogLevel level, std::string_view message);

class LogSink {
 public:
  // Writes to the descriptor `fd` (not owned), standard error by default.
  explicit LogSink(LogLevel threshold = DefaultLogThreshold(), int fd = 2)
      : threshold_(threshold), fd_(fd) {}

  LogLevel threshold() const { return threshold_; }
  void Write(LogLevel level, std::string_view message);

 private:
  const LogLevel threshold_;
  const int fd_;
  std::mutex mu_;  // one line at a time
};

}  // namespace brevalo::shell
