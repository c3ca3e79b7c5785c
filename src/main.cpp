// The entry point: create the services and run the desktop window until the
// user quits.
#include "app.h"
#include "shell/gtk/desktop_shell.h"
#include "shell_options.h"

int main() {
  return brevalo::Main([](brevalo::App& app) {
    brevalo::shell::ShellOptions options = brevalo::MakeShellOptions(app);
    return brevalo::shell::gtk::RunDesktop(options);
  });
}
