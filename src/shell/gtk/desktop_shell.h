// The desktop shell on Linux: one GTK 3 window hosting a WebKitGTK web view
// that shows the embedded pages, with the call bridge, events, file drops,
// native dialogs and window controls wired to the page runtime.
//
// RunDesktop returns when the window has closed (or the process got SIGTERM or
// SIGINT), after the shutdown hook; it fails only when GTK cannot start (no
// display). Call it once, from the main thread.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"
#include "shell/options.h"

namespace brevalo::shell::gtk {

// The application id: the session bus name of the running window, the
// desktop entry's and the AppStream metadata's name.
inline constexpr char kApplicationId[] = "app.brevalo.Brevalo";

// Runs the window with `launch_files` (absolute paths) handed to the page as
// if dropped. When a window of this program already runs in the session, the
// files go to that window instead and RunDesktop returns at once.
Status RunDesktop(ShellOptions& options,
                  const std::vector<std::string>& launch_files = {});

}  // namespace brevalo::shell::gtk
