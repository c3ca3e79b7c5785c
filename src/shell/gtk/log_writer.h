// Writes the shell's log lines to the standard error stream, one line each:
// the level's three-letter tag, " | " and the message. Lines below the
// threshold are dropped.
//
// Thread safety: Write may be called from any thread; lines never interleave.
#pragma once

#include <mutex>
#include <string_view>

#include "shell/context.h"

namespace brevalo::shell::gtk {

class LogWriter {
 public:
  explicit LogWriter(LogLevel threshold) : threshold_(threshold) {}
  void Write(LogLevel level, std::string_view message);

 private:
  const LogLevel threshold_;
  std::mutex mu_;  // serialises lines
};

}  // namespace brevalo::shell::gtk
