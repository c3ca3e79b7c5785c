// The desktop shell on Linux: one GTK 3 window hosting a WebKitGTK web view
// that shows the embedded pages, with the call bridge, events, file drops,
// native dialogs and window controls wired to the page runtime.
//
// Run returns when the window has closed (or the process got SIGTERM or
// SIGINT), after the shutdown hook; it fails only when GTK cannot start (no
// display). Call it once, from the main thread.
#pragma once

#include "backend/common/error.h"
#include "shell/options.h"

namespace brevalo::shell::gtk {

// `log` writes one line that passed the threshold (see options.log_level).
Status RunDesktop(ShellOptions& options);

}  // namespace brevalo::shell::gtk
