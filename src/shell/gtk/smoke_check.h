// A self-check of the running window for the automated window test. With
// BREVALO_SMOKE_TEST set, once the pages have loaded the shell runs a page
// script that calls a bound operation, makes a call the bridge refuses and,
// when BREVALO_SMOKE_FILE names a file, fetches it through the pages' origin.
// It prints one line "BREVALO_SMOKE_RESULT <json>" on stdout; the window
// stays open so the test can take a screenshot, then stops it with SIGTERM.
//
// When BREVALO_SMOKE_STEPS names a file, the check then runs the file's
// steps one after another: bodies of async functions separated by lines that
// read "// step". After step N settles it prints "BREVALO_SMOKE_STEP N
// <json>" (N from 1), so a test can act on the window between steps (click,
// screenshot) while the next step waits in the page for the outcome. A file
// that cannot be read prints "BREVALO_SMOKE_STEP 0 error: <cause>".
#pragma once

#include "shell/gtk/web_view.h"

namespace brevalo::shell::gtk {

void RunSmokeCheck(WebView& view);

}  // namespace brevalo::shell::gtk
