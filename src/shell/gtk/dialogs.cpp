/*
 * Turns GTK's callback-driven file choosers into blocking calls for worker threads. The three
 * public methods go through Run, which posts the building of the chooser to the main loop and then
 * waits on a future. OnResponse later fulfils the matching promise there, and the waiting thread
 * wakes. A cancelled dialog is no error: the list comes back empty, and the single-path methods
 * turn that into an empty string.
 */
#include "shell/gtk/dialogs.h"

#include <future>
#include <memory>
#include <utility>

#include "shell/gtk/main_loop.h"

namespace brevalo::shell::gtk {

namespace {

// One open chooser; lives until its answer has been handed back.
struct Pending {
  GtkFileChooserNative* chooser = nullptr;
  std::promise<std::vector<std::string>> answer;
};

std::vector<std::string> ChosenPaths(GtkFileChooser* chooser) {
  std::vector<std::string> paths;
  GSList* files = gtk_file_chooser_get_files(chooser);
  for (GSList* item = files; item != nullptr; item = item->next) {
    gchar* path = g_file_get_path(G_FILE(item->data));
    // g_file_get_path gives null for a file without a local path; such a choice is left out, so
    // the list can be shorter than the selection.
    if (path != nullptr) paths.emplace_back(path);
    g_free(path);
  }
  g_slist_free_full(files, g_object_unref);
  return paths;
}

// Takes back ownership of the Pending that Run released into the signal, so it is freed on leaving
// here.
void OnResponse(GtkNativeDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  std::vector<std::string> paths;
  if (response == GTK_RESPONSE_ACCEPT) {
    paths = ChosenPaths(GTK_FILE_CHOOSER(dialog));
  }
  pending->answer.set_value(std::move(paths));
  gtk_native_dialog_destroy(dialog);
  g_object_unref(pending->chooser);
}

}  // namespace

Result<std::string> Dialogs::ChooseFolder(const DialogOptions& options) {
  auto paths = Run(Kind::kFolder, options);
  if (!paths) return Fail(paths.error());
  return paths->empty() ? std::string() : paths->front();
}

Result<std::string> Dialogs::ChooseFile(const DialogOptions& options) {
  auto paths = Run(Kind::kFile, options);
  if (!paths) return Fail(paths.error());
  return paths->empty() ? std::string() : paths->front();
}

Result<std::vector<std::string>> Dialogs::ChooseFiles(
    const DialogOptions& options) {
  return Run(Kind::kFiles, options);
}

Result<std::vector<std::string>> Dialogs::Run(Kind kind,
                                              const DialogOptions& options) {
  if (!available_) return Fail("no display to show the dialog on");
  // The posted step and the response both need the main loop to turn; waiting on its thread would
  // block them forever.
  if (OnMainLoopThread()) {
    return Fail("a dialog cannot wait on the main loop's own thread");
  }
  auto* pending = new Pending();
  // Taken before posting: once the step is queued, OnResponse may delete pending at any moment, so
  // nothing after RunOnMainLoop touches it.
  std::future<std::vector<std::string>> answer = pending->answer.get_future();
  RunOnMainLoop([this, kind, options, pending] {
    GtkFileChooserAction action = kind == Kind::kFolder
                                      ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                      : GTK_FILE_CHOOSER_ACTION_OPEN;
    pending->chooser = gtk_file_chooser_native_new(nullptr, parent_.load(),
                                                   action, nullptr, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(pending->chooser);
    gtk_file_chooser_set_select_multiple(chooser, kind == Kind::kFiles);
    gtk_file_chooser_set_show_hidden(chooser, options.show_hidden_files);
    gtk_file_chooser_set_create_folders(chooser, FALSE);
    gtk_file_chooser_set_local_only(chooser, TRUE);
    if (!options.default_directory.empty()) {
      gtk_file_chooser_set_current_folder(chooser,
                                          options.default_directory.c_str());
    }
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(pending->chooser), TRUE);
    g_signal_connect(pending->chooser, "response", G_CALLBACK(OnResponse),
                     pending);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(pending->chooser));
  });
  return answer.get();
}

}  // namespace brevalo::shell::gtk
