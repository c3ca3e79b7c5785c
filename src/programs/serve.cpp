// brevalo-serve: the program's services and pages over HTTP on 127.0.0.1,
// for a browser on the same machine and for the browser tests.
//
//   brevalo-serve [--port N] [--max-upload BYTES] [--max-uploads BYTES]
//     N = 0 or absent: any free port; the limits of one uploaded file and
//     of all of them (1 GiB and 4 GiB unless given)
#include <fmt/format.h>

#include <charconv>
#include <cstdio>
#include <string_view>

#include "app/app.h"
#include "app/shell_options.h"
#include "shell/serve/serve_shell.h"

namespace {

struct Arguments {
  int port = 0;
  brevalo::shell::serve::UploadLimits limits;
};

bool ParseNumber(std::string_view text, int64_t min, int64_t max,
                 int64_t& out) {
  auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), out);
  return error == std::errc() && end == text.data() + text.size() &&
         out >= min && out <= max;
}

// The command line: nullopt when the arguments are not valid.
std::optional<Arguments> ParseArguments(int argc, char** argv) {
  Arguments args;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    std::string_view name = arg;
    std::string_view value;
    if (const size_t eq = arg.find('='); eq != std::string_view::npos) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
    } else if (i + 1 < argc) {
      value = argv[++i];
    } else {
      return std::nullopt;
    }
    int64_t number = 0;
    constexpr int64_t kMax = int64_t(1) << 50;
    if (name == "--port" && ParseNumber(value, 0, 65535, number)) {
      args.port = int(number);
    } else if (name == "--max-upload" && ParseNumber(value, 1, kMax, number)) {
      args.limits.per_file = number;
    } else if (name == "--max-uploads" && ParseNumber(value, 1, kMax, number)) {
      args.limits.total = number;
    } else {
      return std::nullopt;
    }
  }
  return args;
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<Arguments> args = ParseArguments(argc, argv);
  if (!args) {
    fmt::print(stderr,
               "usage: brevalo-serve [--port N] [--max-upload BYTES] "
               "[--max-uploads BYTES]\n");
    return 2;
  }
  return brevalo::Main([&](brevalo::App& app) {
    brevalo::shell::ShellOptions options = brevalo::MakeShellOptions(app);
    return brevalo::shell::serve::RunServe(options, args->port, args->limits);
  });
}
