#include "shell/default_handler.h"

#include <gio/gio.h>

#include <string>

#include "app/app.h"

namespace brevalo::shell {

namespace {

constexpr char kNoDialogs[] =
    "no dialog can be shown: this shell has no window";

// Whether `text` starts with a URI scheme ("https:", "file:", ...).
bool HasScheme(std::string_view text) {
  size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  for (size_t i = 0; i < colon; ++i) {
    char c = text[i];
    bool ok =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
        (i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'));
    if (!ok) return false;
  }
  return true;
}

}  // namespace

Status LaunchDefaultHandler(std::string_view url) {
  std::string uri(url);
  if (!HasScheme(url)) {
    // A local path: make it absolute and turn it into a file: URI.
    GFile* file = g_file_new_for_path(uri.c_str());
    char* text = g_file_get_uri(file);
    uri = text;
    g_free(text);
    g_object_unref(file);
  }
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) {
    std::string message = error ? error->message : "unknown failure";
    g_clear_error(&error);
    return Fail(message);
  }
  return {};
}

void ConsoleContext::Log(LogLevel level, std::string_view message) {
  sink_.Write(level, message);
}

void ConsoleContext::Emit(std::string_view name, const nlohmann::json& data) {
  sink_.Write(
      LogLevel::kDebug,
      "event " + std::string(name) + ": " +
          data.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

Result<std::string> ConsoleContext::OpenDirectoryDialog(const DialogOptions&) {
  return Fail(kNoDialogs);
}

Result<std::string> ConsoleContext::OpenFileDialog(const DialogOptions&) {
  return Fail(kNoDialogs);
}

Result<std::vector<std::string>> ConsoleContext::OpenMultipleFilesDialog(
    const DialogOptions&) {
  return Fail(kNoDialogs);
}

void ConsoleContext::OpenURL(std::string_view url) {
  if (Status s = LaunchDefaultHandler(url); !s)
    Log(LogLevel::kError,
        "failed to open URL " + std::string(url) + ": " + s.error().text());
}

Status RunConsoleShell(App& app) {
  // Lives as long as the services that keep a pointer to it.
  static ConsoleContext* context = new ConsoleContext();
  app.startup(context);
  app.domReady(context);
  Status result = Fail("no window is available in the console shell");
  if (!app.beforeClose(context)) app.shutdown(context);
  return result;
}

}  // namespace brevalo::shell
