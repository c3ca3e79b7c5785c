/*
 * Builds the top-level window from the options, then passes requests on to GTK and tracks what GTK
 * reports back by signal. OnButtonPress records a press on the content; BeginMove or BeginResize,
 * asked for later, hands that press to the window manager, which needs its button, position and
 * time to take over the drag. OnWindowState keeps the last reported state, which IsFullscreen and
 * CanResizeByEdges read. SetContent belongs before Show, because gtk_widget_show_all reaches only
 * the children present at that moment.
 */
#include "shell/gtk/window.h"

#include <array>
#include <cmath>

namespace brevalo::shell::gtk {

namespace {

struct EdgeName {
  std::string_view name;
  GdkWindowEdge edge;
};

constexpr std::array kEdges = {
    EdgeName{"n", GDK_WINDOW_EDGE_NORTH},
    EdgeName{"ne", GDK_WINDOW_EDGE_NORTH_EAST},
    EdgeName{"e", GDK_WINDOW_EDGE_EAST},
    EdgeName{"se", GDK_WINDOW_EDGE_SOUTH_EAST},
    EdgeName{"s", GDK_WINDOW_EDGE_SOUTH},
    EdgeName{"sw", GDK_WINDOW_EDGE_SOUTH_WEST},
    EdgeName{"w", GDK_WINDOW_EDGE_WEST},
    EdgeName{"nw", GDK_WINDOW_EDGE_NORTH_WEST},
};

}  // namespace

Window::Window(const WindowOptions& options) : options_(options) {
  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window_, options_.title.c_str());
  gtk_window_set_default_size(window_, options_.width, options_.height);
  gtk_window_set_resizable(window_, options_.resizable);
  gtk_window_set_decorated(window_, !options_.frameless);

  GdkGeometry hints{};
  int mask = 0;
  if (options_.min_width > 0 || options_.min_height > 0) {
    hints.min_width = options_.min_width;
    hints.min_height = options_.min_height;
    mask |= GDK_HINT_MIN_SIZE;
  }
  if (options_.max_width > 0 || options_.max_height > 0) {
    // With one maximum given, the other side still needs a value, and 0 would be taken as a limit:
    // 1200 by 0 goes in as 1200 by G_MAXINT, which leaves the height free.
    hints.max_width = options_.max_width > 0 ? options_.max_width : G_MAXINT;
    hints.max_height = options_.max_height > 0 ? options_.max_height : G_MAXINT;
    mask |= GDK_HINT_MAX_SIZE;
  }
  if (mask != 0) {
    gtk_window_set_geometry_hints(window_, nullptr, &hints,
                                  static_cast<GdkWindowHints>(mask));
  }

  // A see-through background needs a visual with alpha (there is none
  // without a compositor; the window is then opaque) and no theme paint.
  if (options_.background.alpha < 255) {
    GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(window_));
    GdkVisual* visual = gdk_screen_get_rgba_visual(screen);
    // The visual has to be set before the widget is realized, so this is done here and not in
    // Show.
    if (visual != nullptr) gtk_widget_set_visual(GTK_WIDGET(window_), visual);
    gtk_widget_set_app_paintable(GTK_WIDGET(window_), TRUE);
  }

  g_signal_connect(window_, "window-state-event", G_CALLBACK(OnWindowState),
                   this);
}

void Window::SetContent(GtkWidget* child) {
  gtk_container_add(GTK_CONTAINER(window_), child);
  g_signal_connect(child, "button-press-event", G_CALLBACK(OnButtonPress),
                   this);
  g_signal_connect(child, "button-release-event", G_CALLBACK(OnButtonRelease),
                   this);
}

void Window::Show() {
  // Asked for before the window is mapped, so GTK applies it when the window first appears; with
  // start_hidden the request waits for a later show.
  if (options_.fullscreen) gtk_window_fullscreen(window_);
  if (!options_.start_hidden) gtk_widget_show_all(GTK_WIDGET(window_));
}

// Closes as the user would, through "delete-event", so a handler of that signal can still refuse.
void Window::Quit() { gtk_window_close(window_); }
void Window::Minimise() { gtk_window_iconify(window_); }
void Window::Maximise() { gtk_window_maximize(window_); }
void Window::ToggleMaximise() {
  if (IsMaximised()) {
    gtk_window_unmaximize(window_);
  } else {
    gtk_window_maximize(window_);
  }
}
void Window::Fullscreen() { gtk_window_fullscreen(window_); }
void Window::Unfullscreen() { gtk_window_unfullscreen(window_); }

bool Window::IsMaximised() const { return gtk_window_is_maximized(window_); }

bool Window::IsFullscreen() const {
  // Reads the last state event, so the answer changes only once the window manager has acted, not
  // as soon as Fullscreen() returns.
  return (state_ & GDK_WINDOW_STATE_FULLSCREEN) != 0;
}

bool Window::CanResizeByEdges() const {
  return options_.resizable && !IsMaximised() && !IsFullscreen();
}

void Window::BeginMove() {
  if (!press_.valid) return;
  gtk_window_begin_move_drag(window_, static_cast<gint>(press_.button),
                             press_.x_root, press_.y_root, press_.time);
  // A press starts one drag at most. The window manager may take the pointer, and with it the
  // release that would have cleared the press.
  press_.valid = false;
}

void Window::BeginResize(std::string_view edge) {
  if (!press_.valid || !CanResizeByEdges()) return;
  for (const auto& entry : kEdges) {
    // An unknown name falls through the loop and leaves the press usable; "se" matches the fourth
    // entry and drags the south-east corner.
    if (entry.name != edge) continue;
    gtk_window_begin_resize_drag(window_, entry.edge,
                                 static_cast<gint>(press_.button),
                                 press_.x_root, press_.y_root, press_.time);
    press_.valid = false;
    return;
  }
}

gboolean Window::OnButtonPress(GtkWidget*, GdkEventButton* event,
                               gpointer self) {
  auto* window = static_cast<Window*>(self);
  // A double click also arrives as GDK_2BUTTON_PRESS, after its ordinary presses; the type check
  // keeps it from being recorded again.
  if (event->type == GDK_BUTTON_PRESS && event->button == 1) {
    window->press_ = {
        true, event->button, static_cast<gint>(std::lround(event->x_root)),
        static_cast<gint>(std::lround(event->y_root)), event->time};
  }
  return FALSE;  // the web view handles the press as usual
}

gboolean Window::OnButtonRelease(GtkWidget*, GdkEventButton* event,
                                 gpointer self) {
  if (event->button == 1) static_cast<Window*>(self)->press_.valid = false;
  return FALSE;
}

gboolean Window::OnWindowState(GtkWidget*, GdkEventWindowState* event,
                               gpointer self) {
  auto* window = static_cast<Window*>(self);
  // Stored before the callback runs, so that a callback asking IsFullscreen sees the new state.
  window->state_ = event->new_window_state;
  if (window->state_changed_) window->state_changed_();
  return FALSE;
}

}  // namespace brevalo::shell::gtk
