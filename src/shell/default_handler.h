// A shell context for running without a window (the console program and
// tools): logs through a LogSink, logs events at debug level instead of
// delivering them, fails every dialog with a clear error, and opens URLs and
// paths with the desktop's default handler.
//
// Thread safety: every method may be called from any thread.
#pragma once

#include <string_view>

#include "base/context.h"
#include "base/error.h"
#include "shell/log_sink.h"

namespace brevalo {
class App;
}  // namespace brevalo

namespace brevalo::shell {

// Opens a web address or a local path (absolute, or relative to the working
// folder) with the desktop's default handler.
Status LaunchDefaultHandler(std::string_view url);

class ConsoleContext final : public ShellContext {
 public:
  // `sink` is not owned and must outlive the context.
  explicit ConsoleContext(LogSink& sink = DefaultLogSink()) : sink_(sink) {}

  void Log(LogLevel level, std::string_view message) override;
  void Emit(std::string_view name, const nlohmann::json& data) override;
  Result<std::string> OpenDirectoryDialog(const DialogOptions&) override;
  Result<std::string> OpenFileDialog(const DialogOptions&) override;
  Result<std::vector<std::string>> OpenMultipleFilesDialog(
      const DialogOptions&) override;
  // Failures are logged at error level: "failed to open URL %s: %v".
  void OpenURL(std::string_view url) override;

 private:
  LogSink& sink_;
};

// The shell run of the console program: starts the application object with
// a console context, runs its lifecycle hooks and returns. There is no window
// in this shell, so it reports that as its failure.
Status RunConsoleShell(App& app);

}  // namespace brevalo::shell
