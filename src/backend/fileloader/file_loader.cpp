#include "backend/fileloader/file_loader.h"

#include <fmt/format.h>
#include <glib.h>

#include <cstdio>
#include <exception>
#include <string>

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

  gchar* contents = nullptr;
  gsize length = 0;
  GError* error = nullptr;
  bool read = g_file_get_contents(path.c_str(), &contents, &length, &error);
  std::string bytes;
  if (read) bytes.assign(contents, length);
  g_free(contents);
  if (error != nullptr) g_error_free(error);

  ctx().Info(fmt::format("Requested file done: {}", path));

  Status written;
  if (!read) {
    response.WriteHeader(400);
    written = response.Write(fmt::format("Could not load file {}", path));
  } else if (bytes.empty()) {
    response.WriteHeader(404);
    written = response.Write(fmt::format("Empty file {}", path));
  } else {
    written = response.Write(bytes);
  }
  if (!written) {
    ctx().Error(
        fmt::format("failed to write response: {}", written.error().text()));
  }
}

}  // namespace brevalo::fileloader
