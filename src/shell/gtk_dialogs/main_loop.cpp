#include "shell/gtk_dialogs/main_loop.h"

#include <glib.h>

#include <utility>

namespace brevalo::shell::gtk {

void RunOnMainLoop(std::function<void()> work) {
  if (OnMainLoopThread()) {
    work();
    return;
  }
  // Always queued: g_main_context_invoke would run the work on this thread
  // when no loop owns the context yet.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(work)),
      [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

bool OnMainLoopThread() {
  return g_main_context_is_owner(g_main_context_default());
}

}  // namespace brevalo::shell::gtk
