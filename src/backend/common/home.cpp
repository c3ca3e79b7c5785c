#include "backend/common/home.h"

#include <stdio.h>
#include <stdlib.h>

namespace brevalo {

Result<std::string> UserHomeDir() {
  const char* home = getenv("HOME");
  if (home == nullptr || *home == '\0') return Fail("$HOME is not defined");
  return std::string(home);
}

void PrintOut(const std::string& text) {
  fwrite(text.data(), 1, text.size(), stdout);
  fflush(stdout);
}

}  // namespace brevalo
