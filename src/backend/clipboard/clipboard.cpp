/*
 * Moves images between the shell's clipboard and files on disk. A paste checks the image's type,
 * claims an unused file name and then fills that file; a copy reads a file and takes its type from
 * the bytes. The folder is fixed at construction, so the atomic context pointer is the only member
 * that changes between calls.
 */
#include "backend/clipboard/clipboard.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "backend/common/file.h"
#include "backend/common/path.h"
#include "backend/formats/registry.h"

namespace brevalo::clipboard {

Clipboard::Clipboard(std::string folder) : folder_(std::move(folder)) {}

void Clipboard::SetContext(shell::ShellContext* ctx) { ctx_.store(ctx); }

shell::ShellContext& Clipboard::ctx() const {
  // Loaded once, so the null test and the dereference see the same pointer even if SetContext runs
  // in between.
  shell::ShellContext* ctx = ctx_.load();
  return ctx ? *ctx : shell::NullContext();
}

std::string Clipboard::Folder() const {
  return folder_.empty()
             ? JoinPath({g_get_user_data_dir(), "Brevalo", "Pasted"})
             : folder_;
}

Result<std::string> Clipboard::PasteImage() {
  auto fail = [](const Error& cause) { return Fail(cause.Wrap("paste")); };
  auto image = ctx().ReadClipboardImage();
  if (!image) return fail(image.error());
  const formats::Format* format = formats::ByMimeType(image->mime);
  if (!format || !format->listed) {
    return fail(Error("the clipboard's " + image->mime + " is not taken in"));
  }
  const std::string folder = Folder();
  if (g_mkdir_with_parents(folder.c_str(), 0777) != 0) {
    return fail(Error::FromErrno("create " + folder, errno));
  }
  char stamp[32];
  const std::time_t now = std::time(nullptr);
  std::tm local;
  localtime_r(&now, &local);
  std::strftime(stamp, sizeof stamp, "pasted-%Y%m%d-%H%M%S", &local);
  // The first try has no suffix; later ones run from -2 to -999 before the paste gives up.
  for (int n = 1; n < 1000; ++n) {
    const std::string path =
        JoinPath({folder, fmt::format("{}{}.{}", stamp,
                                      n == 1 ? "" : fmt::format("-{}", n),
                                      format->name)});
    // Taken first, so two pastes in one second never share a file.
    const int fd =
        open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    // Only a taken name moves on to the next number; any other error ends the paste.
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return fail(Error::FromErrno("create " + path, errno));
    close(fd);
    if (Status st = WriteFileAtomic(path, image->bytes, 0666); !st) {
      // Without this, a failed write could leave the empty file that claimed the name.
      unlink(path.c_str());
      return fail(st.error());
    }
    ctx().Info("pasted image: " + path);
    return path;
  }
  return fail(Error("every name of this second is taken in " + folder));
}

Status Clipboard::CopyResult(const std::string& path) {
  auto fail = [&](const Error& cause) {
    return Fail(cause.Wrap("copy " + path));
  };
  auto bytes = ReadFile(path);
  if (!bytes) return fail(bytes.error());
  // The file's extension plays no part: PNG data named .jpg goes out as PNG.
  const formats::Format* format = formats::ByContent(*bytes);
  if (!format) return fail(Error("not an image the program knows"));
  if (Status st = ctx().WriteClipboardImage(
          {*bytes, std::string(formats::MimeType(*format))});
      !st) {
    return fail(st.error());
  }
  return {};
}

}  // namespace brevalo::clipboard
