// Opening a web address or a local path with the desktop's default handler
// (GIO), for the shells' OpenURL.
//
// Thread safety: may be called from any thread.
#pragma once

#include <string_view>

#include "base/error.h"

namespace brevalo::shell {

// Opens `url`, or a local path (absolute, or relative to the working folder),
// with the desktop's default handler. Fails with GIO's message when no
// handler takes it.
Status LaunchDefaultHandler(std::string_view url);

}  // namespace brevalo::shell
