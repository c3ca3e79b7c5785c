// The shell context of the Linux shells: log lines go to the log writer,
// events to the event sink (the web view, or brevalo-serve's event streams),
// dialogs are GTK choosers and URLs open with GIO's default handlers.
//
// Thread safety: every method may be called from any thread at once; the
// writer and the sink must allow that too.
#pragma once

#include <functional>
#include <string_view>

#include "shell/context.h"
#include "shell/gtk/dialogs.h"

namespace brevalo::shell::gtk {

class GtkShellContext final : public ShellContext {
 public:
  using LogWriter = std::function<void(LogLevel, std::string_view)>;
  using EventSink =
      std::function<void(std::string_view name, const nlohmann::json& data)>;

  GtkShellContext(LogWriter log, EventSink events, Dialogs& dialogs)
      : log_(std::move(log)), events_(std::move(events)), dialogs_(dialogs) {}

  void Log(LogLevel level, std::string_view message) override;
  void Emit(std::string_view name, const nlohmann::json& data) override;
  Result<std::string> OpenDirectoryDialog(
      const DialogOptions& options) override;
  Result<std::string> OpenFileDialog(const DialogOptions& options) override;
  Result<std::vector<std::string>> OpenMultipleFilesDialog(
      const DialogOptions& options) override;
  void OpenURL(std::string_view url) override;

 private:
  const LogWriter log_;
  const EventSink events_;
  Dialogs& dialogs_;
};

}  // namespace brevalo::shell::gtk
