// A self-check of the running window for the automated window test. With
// BREVALO_SMOKE_TEST set, once the pages have loaded the shell runs a page
// script that calls a bound operation, makes a call the bridge refuses and,
// when BREVALO_SMOKE_FILE names a file, fetches it through the pages' origin.
// It prints one line "BREVALO_SMOKE_RESULT <json>" on stdout; the window
// stays open so the test can take a screenshot, then stops it with SIGTERM.
#pragma once

#include "shell/gtk/web_view.h"

namespace brevalo::shell::gtk {

void RunSmokeCheck(WebView& view);

}  // namespace brevalo::shell::gtk
