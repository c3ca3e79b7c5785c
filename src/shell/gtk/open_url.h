// Opening a web address or a local path with the desktop's default handler
// (GIO: g_app_info_launch_default_for_uri).
#pragma once

#include <string>
#include <string_view>

#include "backend/common/error.h"

namespace brevalo::shell::gtk {

// The URI for a text that is either a URI ("https://…", "file:///…",
// "mailto:…") or a path; a relative path is taken from the working folder.
std::string UriFor(std::string_view url_or_path);

// Hands the URI to the default handler. Any thread.
Status OpenWithDefaultHandler(std::string_view url_or_path);

}  // namespace brevalo::shell::gtk
