// brevalo-serve: the program's services and pages over HTTP on 127.0.0.1,
// for a browser on the same machine and for the browser tests.
//
//   brevalo-serve [--port N]     N = 0 or absent: any free port
#include <fmt/format.h>

#include <charconv>
#include <cstdio>
#include <string_view>

#include "app/app.h"
#include "app/shell_options.h"
#include "shell/serve/serve_shell.h"

namespace {

// The port from the command line: nullopt when the arguments are not valid.
std::optional<int> ParsePort(int argc, char** argv) {
  int port = 0;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    std::string_view value;
    if (arg == "--port" && i + 1 < argc) {
      value = argv[++i];
    } else if (arg.starts_with("--port=")) {
      value = arg.substr(7);
    } else {
      return std::nullopt;
    }
    auto [end, error] =
        std::from_chars(value.data(), value.data() + value.size(), port);
    if (error != std::errc() || end != value.data() + value.size() ||
        port < 0 || port > 65535) {
      return std::nullopt;
    }
  }
  return port;
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<int> port = ParsePort(argc, argv);
  if (!port) {
    fmt::print(stderr, "usage: brevalo-serve [--port N]\n");
    return 2;
  }
  return brevalo::Main([&](brevalo::App& app) {
    brevalo::shell::ShellOptions options = brevalo::MakeShellOptions(app);
    return brevalo::shell::serve::RunServe(options, *port);
  });
}
