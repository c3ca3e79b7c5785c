// What the program hands a shell: the window and its options, the page
// files, the fallback request handler, the bound operations and the lifecycle
// hooks. Every platform shell reads the same record and maps what it can; the
// options of another platform are kept here as data so each shell finds its
// own.
//
// Ownership: the record references the fallback handler and whatever the
// bindings and hooks capture; they must outlive the shell's run.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "base/context.h"
#include "base/http_handler.h"
#include "shell/bridge/bindings.h"
#include "shell/log_sink.h"

namespace brevalo::shell {

struct Rgba {
  uint8_t red = 0, green = 0, blue = 0, alpha = 0;
};

struct WindowOptions {
  std::string title;
  int width = 0, height = 0;          // initial size
  int min_width = 0, min_height = 0;  // 0: none
  int max_width = 0, max_height = 0;  // 0: none
  bool resizable = true;
  bool fullscreen = false;     // full screen at start
  bool frameless = false;      // no system frame; the pages draw their own
  bool start_hidden = false;   // opens hidden
  bool hide_on_close = false;  // closing hides instead of ending the program
  Rgba background;             // window and web view background
  bool file_drop = true;       // deliver dropped files' paths to the pages
};

// macOS only (title bar, appearance, About panel); other shells ignore them.
struct MacOptions {
  bool title_bar_transparent = false;
  bool hide_title = false;
  bool hide_title_bar = false;
  bool full_size_content = false;
  bool use_toolbar = false;
  bool hide_toolbar_separator = true;
  bool web_view_transparent = false;
  bool window_translucent = false;
  std::string about_title;
  std::string about_message;
  std::string about_icon_resource;  // an embedded PNG
};

// Windows only; other shells ignore them.
struct WindowsOptions {
  bool web_view_transparent = false;
  bool window_translucent = false;
  bool show_window_icon = true;
  double zoom_factor = 1.0;
};

struct ShellOptions {
  WindowOptions window;
  MacOptions mac;
  WindowsOptions windows;

  // Lines below this level are dropped.
  LogLevel log_level = DefaultLogThreshold();

  // Requests that no embedded page file answers.
  HttpHandler* fallback = nullptr;

  // The operations the pages may call.
  bridge::Bindings bindings;

  // Lifecycle hooks. startup runs on a thread of its own while the pages
  // load, and page calls wait until it has returned; dom_ready runs on a
  // thread of its own after every page load; before_close answers whether to
  // keep the window open; shutdown runs after the window has closed.
  std::function<void(ShellContext&)> startup;
  std::function<void(ShellContext&)> dom_ready;
  std::function<bool(ShellContext&)> before_close;
  std::function<void(ShellContext&)> shutdown;
};

}  // namespace brevalo::shell
