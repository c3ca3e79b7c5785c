/*
 * Remembers whether the last WriteOpen text ended without a line break, so that WriteLine can
 * close that line first.
 */
#include "base/console.h"

#include <stdio.h>

#include <atomic>
#include <string>

namespace brevalo::console {
namespace {

std::atomic<bool> line_open{false};

void Write(std::string_view text) {
  fwrite(text.data(), 1, text.size(), stdout);
  fflush(stdout);
}

}  // namespace

void WriteOpen(std::string_view text) {
  if (text.empty()) return;
  Write(text);
  line_open = text.back() != '\n';
}

void WriteLine(std::string_view text) {
  // exchange reads and clears the flag in one step, so concurrent callers do not both add the
  // closing break.
  std::string line = line_open.exchange(false) ? "\n" : "";
  line.append(text);
  line.push_back('\n');
  Write(line);
}

}  // namespace brevalo::console
