// brevalo-serve's shell: the same services, bridge and asset server as the
// window, served over HTTP on 127.0.0.1 for a browser on the same machine
// (and for the browser tests). Native dialogs open on the display when there
// is one; without a display they fail, so the operations that use them
// answer their neutral values.
//
// RunServe prints "Brevalo is serving at http://127.0.0.1:PORT/?token=TOKEN"
// on stdout once it listens and returns after SIGTERM or SIGINT (or a page's
// quit), after the shutdown hook. Call it once, from the main thread.
#pragma once

#include "base/error.h"
#include "shell/options.h"
#include "shell/serve/uploads.h"

namespace brevalo::shell::serve {

// `port` 0: any free port. `limits` bound what browsers upload (uploads.h).
Status RunServe(ShellOptions& options, int port, UploadLimits limits = {});

}  // namespace brevalo::shell::serve
