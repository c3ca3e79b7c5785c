#include "backend/fileloader/file_loader.h"

#include <fmt/format.h>

#include <cstdio>
#include <exception>
#include <string>

#include "backend/common/file.h"

namespace brevalo::fileloader {

Status FileLoader::OnStartup(shell::ShellContext* ctx) {
  SetContext(ctx);
  return {};
}

void FileLoader::SetContext(shell::ShellContext* ctx) { ctx_.store(ctx); }

shell::ShellContext& FileLoader::ctx() const {
  shell::ShellContext* ctx = ctx_.load();
  return ctx != nullptr ? *ctx : shell::NullContext();
}

void FileLoader::ServeHTTP(shell::HttpResponseWriter& response,
                           const shell::HttpRequest& request) {
  try {
    Serve(response, request.path);
  } catch (const std::exception& e) {
    fmt::print(stdout, "Recovered from panic: {}\n", e.what());
    std::fflush(stdout);
  } catch (...) {
    fmt::print(stdout, "Recovered from panic: unknown failure\n");
    std::fflush(stdout);
  }
}

void FileLoader::Serve(shell::HttpResponseWriter& response,
                       const std::string& path) {
  ctx().Info(fmt::format("Request received: {}", path));
  ctx().Info(fmt::format("Requested file: {}", path));

  // Only regular files are read, without blocking and up to a size cap: a
  // page could name /dev/zero or a FIFO.
  Result<std::string> bytes = ReadFile(path);

  ctx().Info(fmt::format("Requested file done: {}", path));

  Status written;
  if (!bytes) {
    response.WriteHeader(400);
    written = response.Write(fmt::format("Could not load file {}", path));
  } else if (bytes->empty()) {
    response.WriteHeader(404);
    written = response.Write(fmt::format("Empty file {}", path));
  } else {
    written = response.Write(*bytes);
  }
  if (!written) {
    ctx().Error(
        fmt::format("failed to write response: {}", written.error().text()));
  }
}

}  // namespace brevalo::fileloader
