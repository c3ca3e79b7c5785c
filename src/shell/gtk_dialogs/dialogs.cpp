/*
 * Turns GTK's asynchronous choosers into blocking calls. Run, on the calling thread, makes a
 * Pending with a promise, queues the opening of the chooser on the main loop and waits on the
 * future. When the user answers, OnResponse runs on the main loop, reads the selection through
 * Answer, fulfils the promise and disposes of the chooser. Pending passes from Run to OnResponse,
 * which frees it.
 */
#include "shell/gtk_dialogs/dialogs.h"

#include <future>
#include <memory>
#include <utility>

#include "shell/gtk_dialogs/main_loop.h"

namespace brevalo::shell::gtk {

namespace {

// One open chooser; lives until its answer has been handed back.
struct Pending {
  GtkFileChooserNative* native = nullptr;  // null for GTK's own dialog
  std::promise<std::vector<std::string>> answer;
};

std::vector<std::string> ChosenPaths(GtkFileChooser* chooser) {
  std::vector<std::string> paths;
  GSList* files = gtk_file_chooser_get_files(chooser);
  for (GSList* item = files; item != nullptr; item = item->next) {
    // Null for a file without a local path, which is then left out. The path, the list and its
    // references are the caller's to free.
    gchar* path = g_file_get_path(G_FILE(item->data));
    if (path != nullptr) paths.emplace_back(path);
    g_free(path);
  }
  g_slist_free_full(files, g_object_unref);
  return paths;
}

// The chosen folders, or the folder being shown when none is chosen.
std::vector<std::string> ChosenFolders(GtkFileChooser* chooser) {
  std::vector<std::string> folders;
  for (std::string& path : ChosenPaths(chooser)) {
    // "Add Folder" can be pressed with plain files selected; these are dropped. With only a.txt
    // selected in /docs, nothing remains and the shown folder /docs is the answer.
    if (g_file_test(path.c_str(), G_FILE_TEST_IS_DIR)) {
      folders.push_back(std::move(path));
    }
  }
  if (folders.empty()) {
    gchar* shown = gtk_file_chooser_get_current_folder(chooser);
    if (shown != nullptr) folders.emplace_back(shown);
    g_free(shown);
  }
  return folders;
}

std::vector<std::string> Answer(GtkFileChooser* chooser, gint response) {
  if (response == GTK_RESPONSE_ACCEPT) return ChosenPaths(chooser);
  if (response == Dialogs::kAddFolderResponse) return ChosenFolders(chooser);
  // Cancel and closing the dialog both end here, so an empty list means that nothing was chosen.
  return {};
}

// Takes a GObject because it serves both chooser kinds: GtkDialog and GtkNativeDialog each have a
// "response" signal with these arguments.
void OnResponse(GObject* chooser, gint response, gpointer data) {
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  // The selection must be read before the chooser is destroyed below. The waiting thread may go on
  // from here, but `pending` stays owned by this function until it returns.
  pending->answer.set_value(Answer(GTK_FILE_CHOOSER(chooser), response));
  if (pending->native != nullptr) {
    gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(pending->native));
    // Destroying a native dialog does not release the reference its constructor returned; a
    // GtkDialog is a top-level that GTK owns, so destroying it is enough.
    g_object_unref(pending->native);
  } else {
    gtk_widget_destroy(GTK_WIDGET(chooser));
  }
}

// GTK's chooser of several files and folders. Its stock buttons take GTK's
// own translations.
GtkWidget* NewFilesDialog(GtkWindow* parent) {
  GtkWidget* dialog = gtk_file_chooser_dialog_new(
      nullptr, parent, GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
  GtkDialog* buttons = GTK_DIALOG(dialog);
  gtk_dialog_add_button(buttons, g_dgettext("gtk30", "_Cancel"),
                        GTK_RESPONSE_CANCEL);
  gtk_dialog_add_button(buttons, "Add _Folder", Dialogs::kAddFolderResponse);
  gtk_dialog_add_button(buttons, g_dgettext("gtk30", "_Open"),
                        GTK_RESPONSE_ACCEPT);
  gtk_dialog_set_default_response(buttons, GTK_RESPONSE_ACCEPT);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  return dialog;
}

}  // namespace

Result<std::string> Dialogs::ChooseFolder(const DialogOptions& options) {
  auto paths = Run(Kind::kFolder, options);
  if (!paths) return Fail(paths.error());
  // Cancel is a success with an empty string; only a chooser that could not open gives an error.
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
  // The response is delivered by the main loop, so waiting for it on that thread would never end.
  if (OnMainLoopThread()) {
    return Fail("a dialog cannot wait on the main loop's own thread");
  }
  // A plain pointer, because std::function needs a copyable callable and a promise can only be
  // moved.
  auto* pending = new Pending();
  // Taken before the work is queued: once it is, OnResponse may free `pending` at any moment.
  std::future<std::vector<std::string>> answer = pending->answer.get_future();
  RunOnMainLoop([this, kind, options, pending] {
    GtkFileChooser* chooser = nullptr;
    if (kind == Kind::kFiles) {
      chooser = GTK_FILE_CHOOSER(NewFilesDialog(parent_.load()));
    } else {
      pending->native = gtk_file_chooser_native_new(
          nullptr, parent_.load(),
          kind == Kind::kFolder ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                : GTK_FILE_CHOOSER_ACTION_OPEN,
          nullptr, nullptr);
      gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(pending->native), TRUE);
      chooser = GTK_FILE_CHOOSER(pending->native);
    }
    gtk_file_chooser_set_select_multiple(chooser, kind == Kind::kFiles);
    gtk_file_chooser_set_show_hidden(chooser, options.show_hidden_files);
    gtk_file_chooser_set_create_folders(chooser, FALSE);
    // Keeps the choice to local files, since the answer consists of paths.
    gtk_file_chooser_set_local_only(chooser, TRUE);
    if (!options.default_directory.empty()) {
      gtk_file_chooser_set_current_folder(chooser,
                                          options.default_directory.c_str());
    }
    // Connected before the chooser is shown, so no response can be missed.
    g_signal_connect(chooser, "response", G_CALLBACK(OnResponse), pending);
    if (pending->native != nullptr) {
      gtk_native_dialog_show(GTK_NATIVE_DIALOG(pending->native));
    } else {
      gtk_widget_show(GTK_WIDGET(chooser));
    }
  });
  return answer.get();
}

}  // namespace brevalo::shell::gtk
