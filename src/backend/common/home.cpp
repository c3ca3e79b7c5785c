/*
 * Looks up the home folder in the environment on each call and returns a copy.
 */
#include "backend/common/home.h"

#include <stdlib.h>

namespace brevalo {

Result<std::string> UserHomeDir() {
  const char* home = getenv("HOME");
  if (home == nullptr || *home == '\0') return Fail("$HOME is not defined");
  return std::string(home);
}

}  // namespace brevalo
