/*
 * Turns the application object into the plain data and callbacks that a shell runs with.
 * MakeShellOptions copies the file loader pointer and builds the binding table right away, so it
 * must run after the services are created. The lifecycle callbacks keep a reference to the
 * application object, which must therefore outlive the returned options.
 */
#include "app/shell_options.h"

#include "app/bindings.h"
#include "backend/fileloader/file_loader.h"

namespace brevalo {

shell::ShellOptions MakeShellOptions(App& app) {
  shell::ShellOptions options;

  shell::WindowOptions& window = options.window;
  window.title = "Brevalo";
  window.width = 960;
  window.height = 640;
  // The minimum of 830 by 556 must stay within the starting size of 960 by 640.
  window.min_width = 830;
  window.min_height = 556;
  window.resizable = true;
  window.fullscreen = false;
  window.frameless = true;
  window.start_hidden = false;
  window.hide_on_close = false;
  window.background = {0, 0, 0, 0};
  window.file_drop = true;

  shell::MacOptions& mac = options.mac;
  mac.title_bar_transparent = true;
  mac.hide_title = false;
  mac.hide_title_bar = false;
  mac.full_size_content = false;
  mac.use_toolbar = false;
  mac.hide_toolbar_separator = true;
  mac.web_view_transparent = true;
  mac.window_translucent = false;
  mac.about_title = "Brevalo by Tamsel";
  mac.about_message = "";
  mac.about_icon_resource = "appicon.png";

  shell::WindowsOptions& windows = options.windows;
  windows.web_view_transparent = true;
  windows.window_translucent = false;
  windows.show_window_icon = true;
  windows.zoom_factor = 1.0;

  options.log_level = shell::DefaultLogThreshold();
  options.fallback = app.fileLoader;
  options.bindings = BindServices(app);
  options.startup = [&app](shell::ShellContext& ctx) { app.startup(&ctx); };
  options.dom_ready = [&app](shell::ShellContext& ctx) { app.domReady(&ctx); };
  // The result has to be passed on: false lets the window close.
  options.before_close = [&app](shell::ShellContext& ctx) {
    return app.beforeClose(&ctx);
  };
  options.shutdown = [&app](shell::ShellContext& ctx) { app.shutdown(&ctx); };
  return options;
}

}  // namespace brevalo
