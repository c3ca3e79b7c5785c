// The program's one top-level window: a GtkWindow built from WindowOptions,
// hosting the web view, with the controls the pages call (quit, minimise,
// maximise, full screen), window moving and resizing started from the pages,
// and its state (maximised, full screen).
//
// Frameless windows get no resize borders from the window manager, so the
// page runtime asks for a resize when a press lands on the window's edge.
//
// Thread safety: main loop only. The GtkWindow lives until the program ends;
// Window only references it.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string_view>

#include "shell/options.h"

namespace brevalo::shell::gtk {

class Window {
 public:
  explicit Window(const WindowOptions& options);
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  GtkWindow* window() const { return window_; }

  // Puts `child` (the web view) in the window and records its pointer presses
  // so that a move or resize asked for afterwards can start.
  void SetContent(GtkWidget* child);

  // Called when the window state changes (maximised, full screen, ...).
  void OnStateChanged(std::function<void()> changed) {
    state_changed_ = std::move(changed);
  }

  void Show();
  void Quit();
  void Minimise();
  void Maximise();
  void ToggleMaximise();
  void Fullscreen();
  void Unfullscreen();
  bool IsMaximised() const;
  bool IsFullscreen() const;
  // Whether resizing by the edges applies now (resizable, neither maximised
  // nor full screen).
  bool CanResizeByEdges() const;

  // Start moving or resizing the window with the pointer pressed last on
  // the content. `edge` is "n", "ne", "e", "se", "s", "sw", "w" or "nw".
  void BeginMove();
  void BeginResize(std::string_view edge);

 private:
  static gboolean OnButtonPress(GtkWidget*, GdkEventButton* event,
                                gpointer self);
  static gboolean OnButtonRelease(GtkWidget*, GdkEventButton* event,
                                  gpointer self);
  static gboolean OnWindowState(GtkWidget*, GdkEventWindowState* event,
                                gpointer self);

  WindowOptions options_;
  GtkWindow* window_ = nullptr;
  GdkWindowState state_ = GdkWindowState(0);
  std::function<void()> state_changed_;
  // The last primary-button press on the content.
  struct Press {
    bool valid = false;
    guint button = 0;
    gint x_root = 0, y_root = 0;
    guint32 time = 0;
  } press_;
};

}  // namespace brevalo::shell::gtk
