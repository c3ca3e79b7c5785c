/*
 * Reads the home folder from the environment, counting an empty value as unset, and passes text to
 * the console.
 */
#include "backend/common/home.h"

#include <stdlib.h>

#include "base/console.h"

namespace brevalo {

Result<std::string> UserHomeDir() {
  const char* home = getenv("HOME");
  if (home == nullptr || *home == '\0') return Fail("$HOME is not defined");
  return std::string(home);
}

void PrintOut(const std::string& text) { console::WriteOpen(text); }

}  // namespace brevalo
