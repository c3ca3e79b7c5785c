// The user's home folder and other facts of the environment.
//
// Thread safety: reads the environment only; safe unless another thread
// changes it at the same time.
#pragma once

#include <string>

#include "base/error.h"

namespace brevalo {

// $HOME as found (the account database is not consulted). Fails with
// "$HOME is not defined" when it is unset or empty.
Result<std::string> UserHomeDir();

}  // namespace brevalo
