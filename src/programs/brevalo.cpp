// The entry point: create the services and run the desktop window until the
// user quits.
//
//   brevalo [FILE|FOLDER]...   the window with those listed, as if dropped
#include <gio/gio.h>

#include <string>
#include <vector>

#include "app/app.h"
#include "app/shell_options.h"
#include "shell/gtk/desktop_shell.h"
#include "shell/gtk/startup_trace.h"

int main(int argc, char** argv) {
  brevalo::shell::gtk::StartupTrace::Mark("main");
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    GFile* file = g_file_new_for_commandline_arg(argv[i]);
    if (char* path = g_file_get_path(file)) {
      files.emplace_back(path);
      g_free(path);
    }
    g_object_unref(file);
  }
  return brevalo::Main([&](brevalo::App& app) {
    brevalo::shell::gtk::StartupTrace::Mark("services");
    brevalo::shell::ShellOptions options = brevalo::MakeShellOptions(app);
    return brevalo::shell::gtk::RunDesktop(options, files);
  });
}
