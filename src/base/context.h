// The shell context: the one handle through which backend services reach the
// desktop shell (logging, events, native dialogs, opening URLs).
//
// The application object receives it in its startup hook and hands every
// service a pointer to that one instance; the shell owns it and keeps it alive
// until the process ends. Before startup, services point at NullContext(),
// which drops log lines and events and fails dialogs, so a service is never
// left without a context.
//
// Thread safety: every method may be called from any thread at the same time.
// Emit never blocks on the page; the shell delivers events on its own main
// loop, and an event with no listener is lost. Dialog methods block the
// calling thread until the user answers.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace brevalo::shell {

enum class LogLevel { kTrace = 0, kDebug, kInfo, kWarning, kError };

// The three-letter tag written before " | " on each log line.
std::string_view LogTag(LogLevel level);

// Options of the native file and folder choosers.
struct DialogOptions {
  std::string default_directory;  // start folder; empty: the chooser's own
  bool show_hidden_files = false;
};

// An image as a clipboard carries it.
struct ClipboardImage {
  std::string bytes;
  std::string mime;  // "image/png"
};

class ShellContext {
 public:
  virtual ~ShellContext() = default;

  // Writes one log line if level reaches the shell's threshold.
  virtual void Log(LogLevel level, std::string_view message) = 0;

  // Sends an event with a JSON object payload to the pages.
  virtual void Emit(std::string_view name, const nlohmann::json& data) = 0;

  // Native choosers. Cancel gives "" (or an empty list); a chooser that
  // cannot open gives an Error.
  virtual Result<std::string> OpenDirectoryDialog(
      const DialogOptions& options) = 0;
  virtual Result<std::string> OpenFileDialog(const DialogOptions& options) = 0;
  virtual Result<std::vector<std::string>> OpenMultipleFilesDialog(
      const DialogOptions& options) = 0;

  // Opens a web address or a local path with the system's default handler.
  // Failures are logged by the shell, never returned.
  virtual void OpenURL(std::string_view url) = 0;

  // The desktop's order of the window buttons, as GTK's
  // "gtk-decoration-layout" setting writes it ("appmenu:close": close on
  // the right); "" when the shell knows none.
  virtual std::string DecorationLayout() const { return ""; }

  // The image on the system clipboard. Fails when it holds none, or when
  // the shell has no clipboard (the default).
  virtual Result<ClipboardImage> ReadClipboardImage();
  // Puts an image on the system clipboard, offered as its MIME type. Fails
  // when the shell has no clipboard (the default).
  virtual Status WriteClipboardImage(const ClipboardImage& image);

  void Trace(std::string_view m) { Log(LogLevel::kTrace, m); }
  void Debug(std::string_view m) { Log(LogLevel::kDebug, m); }
  void Info(std::string_view m) { Log(LogLevel::kInfo, m); }
  void Warning(std::string_view m) { Log(LogLevel::kWarning, m); }
  void Error(std::string_view m) { Log(LogLevel::kError, m); }
};

// A context that drops everything and fails every dialog. Lives forever.
ShellContext& NullContext();

}  // namespace brevalo::shell
