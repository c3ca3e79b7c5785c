// The entry point: create the services and run the shell until the user
// quits.
#include "app.h"
#include "shell/console_context.h"

int main() { return brevalo::Main(brevalo::shell::RunConsoleShell); }
