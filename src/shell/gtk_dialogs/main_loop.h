// Running work on the GTK main loop from other threads.
//
// GTK and WebKit objects may only be touched on the thread that runs the
// default main context. Bridge calls and event emitters run elsewhere and hand
// their GTK work over with these helpers.
#pragma once

#include <functional>

namespace brevalo::shell::gtk {

// Runs `work` on the main loop: at once when called on the main loop's own
// thread, otherwise soon after, from the loop. Never blocks.
void RunOnMainLoop(std::function<void()> work);

// Whether the calling thread is the one that runs the main loop.
bool OnMainLoopThread();

}  // namespace brevalo::shell::gtk
