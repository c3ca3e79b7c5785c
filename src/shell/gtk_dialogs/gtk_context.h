// The shell context of the Linux shells: log lines go to the log sink,
// events to the event sink (the web view, or brevalo-serve's event streams),
// dialogs are GTK choosers and URLs open with GIO's default handlers.
//
// The desktop's button layout is read from GTK's settings once, when the
// context is made (on the main thread, after GTK was started); without a
// display it is "".
//
// Thread safety: every method may be called from any thread at once; the
// event sink must allow that too. The log sink and the dialogs are not owned
// and must outlive the context.
#pragma once

#include <functional>
#include <string_view>

#include "base/context.h"
#include "shell/gtk_dialogs/dialogs.h"
#include "shell/log_sink.h"

namespace brevalo::shell::gtk {

class GtkShellContext final : public ShellContext {
 public:
  using EventSink =
      std::function<void(std::string_view name, const nlohmann::json& data)>;

  GtkShellContext(LogSink& log, EventSink events, Dialogs& dialogs);

  void Log(LogLevel level, std::string_view message) override;
  void Emit(std::string_view name, const nlohmann::json& data) override;
  Result<std::string> OpenDirectoryDialog(
      const DialogOptions& options) override;
  Result<std::string> OpenFileDialog(const DialogOptions& options) override;
  Result<std::vector<std::string>> OpenMultipleFilesDialog(
      const DialogOptions& options) override;
  // Failures are logged at error level: "failed to open URL %s: %v".
  void OpenURL(std::string_view url) override;
  std::string DecorationLayout() const override { return layout_; }
  // The desktop's clipboard (clipboard.h).
  Result<ClipboardImage> ReadClipboardImage() override;
  Status WriteClipboardImage(const ClipboardImage& image) override;

 private:
  LogSink& log_;
  const EventSink events_;
  Dialogs& dialogs_;
  const std::string layout_;
};

}  // namespace brevalo::shell::gtk
