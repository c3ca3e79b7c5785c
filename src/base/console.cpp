/*
 * Joins text and line break in one buffer, so that output from other threads cannot come between
 * them.
 */
#include "base/console.h"

#include <stdio.h>

#include <string>

namespace brevalo::console {

void WriteLine(std::string_view text) {
  std::string line(text);
  line.push_back('\n');
  fwrite(line.data(), 1, line.size(), stdout);
  fflush(stdout);
}

}  // namespace brevalo::console
