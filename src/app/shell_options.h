// The window and shell options of the program, as data every platform shell
// reads (see shell/options.h for what each means).
#pragma once

#include "app/app.h"
#include "shell/options.h"

namespace brevalo {

// The options for running `app`: its window, its bound operations, the local
// file handler as the fallback for requests, and its lifecycle hooks.
shell::ShellOptions MakeShellOptions(App& app);

}  // namespace brevalo
