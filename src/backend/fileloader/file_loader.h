// The local file handler: answers the pages' requests for files on disk. The
// shell's asset server passes it every request that no embedded page file
// answers; the request path (percent-decoded, query dropped) is taken as an
// absolute file-system path and the file's bytes are the answer.
//
// A query with a width ("w=96", 1 to 1024) asks for a reduced picture: a
// JPEG, PNG, WebP, HEIF (AVIF included), JPEG XL or TIFF source is answered
// with a copy scaled down to that width (thumbnail.h), kept in a cache by path,
// size, modification time and width; any other file, or one that does not
// decode, with its bytes as usual.
//
// Without a width, a picture that web views cannot show (HEIF other than
// AVIF, JPEG XL, TIFF) is answered with a full-size decoded copy (JPEG, or PNG
// with alpha), a few of them kept in a cache of their own; one that does not
// decode with its bytes.
//
// Answers: 200 with the bytes; 400 "Could not load file PATH" when the file
// cannot be read (missing, no permission, not a regular file, larger than
// kMaxReadSize; a FIFO or a device is refused without waiting); 404 "Empty file
// PATH" for a file of zero bytes. The handler sets no headers; the shell picks
// the content type (by the bytes for the pictures it made, see
// ContentTypeForFile).
//
// Thread safety: requests may run at the same time; the thumbnail cache has
// its own lock. The context is not owned; it must outlive the handler.
#pragma once

#include <atomic>

#include "backend/fileloader/thumbnail.h"
#include "base/context.h"
#include "base/error.h"
#include "base/http_handler.h"

namespace brevalo::fileloader {

class FileLoader final : public shell::HttpHandler {
 public:
  FileLoader() = default;

  // Stores the context; always succeeds.
  Status OnStartup(shell::ShellContext* ctx);
  void SetContext(shell::ShellContext* ctx);

  void ServeHTTP(shell::HttpResponseWriter& response,
                 const shell::HttpRequest& request) override;

 private:
  void Serve(shell::HttpResponseWriter& response, const std::string& path,
             const std::string& query);
  // The reduced picture for path at width, from the cache or made now;
  // nullopt when the original bytes are to be answered.
  std::optional<std::string> Thumbnail(const std::string& path, int width);
  // The full-size decoded copy of source (the bytes at path), from the
  // cache or made now; nullopt when it does not decode.
  std::optional<std::string> ViewableCopy(const std::string& path,
                                          std::string_view source);
  shell::ShellContext& ctx() const;

  std::atomic<shell::ShellContext*> ctx_{nullptr};
  ThumbnailCache thumbnails_{512};
  ThumbnailCache copies_{4};  // full-size pictures: only a few
};

}  // namespace brevalo::fileloader
