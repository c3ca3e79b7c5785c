// The page runtime (runtime.js), embedded in the program.
#pragma once

#include <string>

namespace brevalo::shell {

// The script's text; "" only when the program was built without it.
std::string RuntimeScript();

}  // namespace brevalo::shell
