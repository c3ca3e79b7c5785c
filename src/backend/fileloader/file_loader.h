// The local file handler: answers the pages' requests for files on disk. The
// shell's asset server passes it every request that no embedded page file
// answers; the request path (percent-decoded, query dropped) is taken as an
// absolute file-system path and the file's bytes are the answer.
//
// Answers: 200 with the bytes; 400 "Could not load file PATH" when the file
// cannot be read (missing, no permission, not a regular file, larger than
// kMaxReadSize; a FIFO or a device is refused without waiting); 404 "Empty file
// PATH" for a file of zero bytes. The handler sets no headers; the shell picks
// the content type.
//
// Thread safety: keeps no state but the context pointer, so requests may run
// at the same time. The context is not owned; it must outlive the handler.
#pragma once

#include <atomic>

#include "backend/common/error.h"
#include "shell/context.h"
#include "shell/http_handler.h"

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
  void Serve(shell::HttpResponseWriter& response, const std::string& path);
  shell::ShellContext& ctx() const;

  std::atomic<shell::ShellContext*> ctx_{nullptr};
};

}  // namespace brevalo::fileloader
