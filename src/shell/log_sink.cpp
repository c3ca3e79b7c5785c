/*
 * Formats each message into one complete line and writes it to the descriptor under a lock.
 */
#include "shell/log_sink.h"

#include <errno.h>
#include <unistd.h>

namespace brevalo::shell {

LogLevel DefaultLogThreshold() {
#ifdef BREVALO_DEVELOPMENT
  return LogLevel::kDebug;
#else
  return LogLevel::kError;
#endif
}

std::string FormatLogLine(LogLevel level, std::string_view message) {
  std::string line(LogTag(level));
  line += " | ";
  line += message;
  line += '\n';
  return line;
}

void LogSink::Write(LogLevel level, std::string_view message) {
  // Checked before formatting, so dropped messages cost little; the threshold is const and needs
  // no lock.
  if (level < threshold_) return;
  const std::string line = FormatLogLine(level, message);
  std::lock_guard lock(mu_);
  size_t done = 0;
  while (done < line.size()) {
    // A write may take only part: after 12 of 30 bytes, the next starts at 12 with 18 left.
    ssize_t n = write(fd_, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // nowhere left to report a failed log write
    done += static_cast<size_t>(n);
  }
}

}  // namespace brevalo::shell
