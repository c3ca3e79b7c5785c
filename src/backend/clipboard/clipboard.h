// Images through the desktop's clipboard: a pasted image becomes a file in
// the folder of pasted images ($XDG_DATA_HOME/Brevalo/Pasted, made when
// first needed), named "pasted-YYYYMMDD-HHMMSS.EXT" by its time and type
// ("-2", "-3", ... on a clash), so it is converted like any other file; a
// result goes back on the clipboard as its own type.
//
// The clipboard itself is the shell's (ShellContext::ReadClipboardImage,
// WriteClipboardImage).
//
// Thread safety: every method may be called from any thread.
#pragma once

#include <atomic>
#include <string>

#include "base/context.h"
#include "base/error.h"

namespace brevalo::clipboard {

class Clipboard {
 public:
  // `folder`: where pasted images go; "" for the folder above.
  explicit Clipboard(std::string folder = "");

  void SetContext(shell::ShellContext* ctx);

  // Bound. Writes the clipboard's image to a new file and returns its path.
  // Fails with "paste: cause" when the clipboard holds no image of a type
  // taken in, or the file cannot be written.
  Result<std::string> PasteImage();
  // Bound. Puts the file at `path` (an output) on the clipboard, as the
  // type its content is. Fails with "copy PATH: cause".
  Status CopyResult(const std::string& path);

 private:
  std::string Folder() const;
  shell::ShellContext& ctx() const;

  std::string folder_;
  std::atomic<shell::ShellContext*> ctx_{nullptr};
};

}  // namespace brevalo::clipboard
