/*
 * Formats and flushes each log line under one lock, after a threshold test that needs none.
 */
#include "shell/gtk/log_writer.h"

#include <fmt/format.h>

#include <cstdio>

namespace brevalo::shell::gtk {

void LogWriter::Write(LogLevel level, std::string_view message) {
  if (level < threshold_) return;
  std::lock_guard lock(mu_);
  fmt::print(stderr, "{} | {}\n", LogTag(level), message);
  std::fflush(stderr);
}

}  // namespace brevalo::shell::gtk
