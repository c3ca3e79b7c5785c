/*
 * Connects the shell context's interface to the log sink, the event sink, the choosers, the
 * clipboard functions and the default URL handler. Calls are passed straight on, and results and
 * errors go back to the caller unchanged, except for a failed URL launch, which is logged. The
 * decoration layout is the one value kept here, fixed at construction.
 */
#include "shell/gtk_dialogs/gtk_context.h"

#include <fmt/format.h>
#include <gtk/gtk.h>

#include "shell/default_handler.h"
#include "shell/gtk_dialogs/clipboard.h"

namespace brevalo::shell::gtk {
namespace {

// GTK's "gtk-decoration-layout" of the default screen; "" without one.
std::string ReadDecorationLayout() {
  if (gdk_display_get_default() == nullptr) return "";
  GtkSettings* settings = gtk_settings_get_default();
  if (settings == nullptr) return "";
  gchar* layout = nullptr;
  // Hands over a copy of the string, which may be null; it is freed below once its text is taken.
  g_object_get(settings, "gtk-decoration-layout", &layout, nullptr);
  std::string text = layout != nullptr ? layout : "";
  g_free(layout);
  return text;
}

}  // namespace

// Reading the layout now lets DecorationLayout answer on any thread without touching GTK.
GtkShellContext::GtkShellContext(LogSink& log, EventSink events,
                                 Dialogs& dialogs)
    : log_(log),
      events_(std::move(events)),
      dialogs_(dialogs),
      layout_(ReadDecorationLayout()) {}

void GtkShellContext::Log(LogLevel level, std::string_view message) {
  log_.Write(level, message);
}

void GtkShellContext::Emit(std::string_view name, const nlohmann::json& data) {
  // Calling an empty std::function throws, so without a sink events are dropped.
  if (events_) events_(name, data);
}

Result<std::string> GtkShellContext::OpenDirectoryDialog(
    const DialogOptions& options) {
  return dialogs_.ChooseFolder(options);
}

Result<std::string> GtkShellContext::OpenFileDialog(
    const DialogOptions& options) {
  return dialogs_.ChooseFile(options);
}

Result<std::vector<std::string>> GtkShellContext::OpenMultipleFilesDialog(
    const DialogOptions& options) {
  return dialogs_.ChooseFiles(options);
}

void GtkShellContext::OpenURL(std::string_view url) {
  Status opened = LaunchDefaultHandler(url);
  if (!opened) {
    Error(fmt::format("failed to open URL {}: {}", url, opened.error().text()));
  }
}

Result<ClipboardImage> GtkShellContext::ReadClipboardImage() {
  // The qualifier is needed: the bare name would find this method itself and recurse without end.
  // The same holds for writing.
  return gtk::ReadClipboardImage();
}

Status GtkShellContext::WriteClipboardImage(const ClipboardImage& image) {
  return gtk::WriteClipboardImage(image);
}

}  // namespace brevalo::shell::gtk
