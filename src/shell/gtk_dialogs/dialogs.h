// File and folder choosers. The one-folder and one-file choosers are
// GtkFileChooserNative (the desktop portal's where one runs). The chooser of
// several files is GTK's own dialog, because it carries an extra "Add Folder"
// button: it answers with the chosen files (and folders) on "Open", and with
// the chosen folders, or the folder being shown when none is chosen, on "Add
// Folder". Each chooser opens on the GTK main loop while the calling thread
// waits for the answer.
//
// Cancel gives "" or an empty list. A chooser that cannot open (no display,
// or called on the main loop's own thread, which would wait for itself) gives
// an Error.
//
// Thread safety: may be called from any thread but the main loop's; several
// choosers may be open at once.
#pragma once

#include <gtk/gtk.h>

#include <atomic>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/error.h"

namespace brevalo::shell::gtk {

class Dialogs {
 public:
  // `available`: whether GTK has a display and its main loop runs.
  explicit Dialogs(bool available) : available_(available) {}

  // The window the choosers belong to (null: none). Main loop only.
  void SetParent(GtkWindow* parent) { parent_ = parent; }

  Result<std::string> ChooseFolder(const DialogOptions& options);
  Result<std::string> ChooseFile(const DialogOptions& options);
  // Files and folders, in the chooser's order.
  Result<std::vector<std::string>> ChooseFiles(const DialogOptions& options);

  // The response of the "Add Folder" button of ChooseFiles' dialog.
  static constexpr int kAddFolderResponse = 1;

 private:
  enum class Kind { kFolder, kFile, kFiles };
  Result<std::vector<std::string>> Run(Kind kind, const DialogOptions& options);

  const bool available_;
  std::atomic<GtkWindow*> parent_{nullptr};
};

}  // namespace brevalo::shell::gtk
