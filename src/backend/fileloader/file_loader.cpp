/*
 * Answers a request with the bytes of the file its path names, or with a picture made from them. A
 * usable width in the query is tried first; if no reduced picture comes of it, control falls
 * through to the plain read, where a picture that web views cannot show is swapped for a decoded
 * copy. Made pictures are cached under the file's size and modification time, so a repeated
 * request skips the decode. Exceptions stop at the outer handler, and logging works even before a
 * context is set.
 */
#include "backend/fileloader/file_loader.h"

#include <fmt/format.h>
#include <glib.h>
#include <sys/stat.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <string>

#include "backend/common/file.h"
#include "backend/formats/registry.h"

namespace brevalo::fileloader {

Status FileLoader::OnStartup(shell::ShellContext* ctx) {
  SetContext(ctx);
  return {};
}

void FileLoader::SetContext(shell::ShellContext* ctx) { ctx_.store(ctx); }

shell::ShellContext& FileLoader::ctx() const {
  // Loaded once, so the pointer tested is the one returned even if SetContext runs in between.
  shell::ShellContext* ctx = ctx_.load();
  return ctx != nullptr ? *ctx : shell::NullContext();
}

void FileLoader::ServeHTTP(shell::HttpResponseWriter& response,
                           const shell::HttpRequest& request) {
  // Nothing thrown while serving leaves this method. The handlers only print, so the response
  // stays as far as Serve had got with it.
  try {
    Serve(response, request.path, request.query);
  } catch (const std::exception& e) {
    fmt::print(stdout, "Recovered from panic: {}\n", e.what());
    std::fflush(stdout);
  } catch (...) {
    fmt::print(stdout, "Recovered from panic: unknown failure\n");
    std::fflush(stdout);
  }
}

namespace {

// The width asked for by "w=N" in the query; 0 when none or out of range.
int RequestedWidth(const std::string& query) {
  if (query.empty()) return 0;
  GHashTable* params =
      g_uri_parse_params(query.c_str(), -1, "&", G_URI_PARAMS_NONE, nullptr);
  if (params == nullptr) return 0;
  int width = 0;
  // The text belongs to the table, so it must be parsed before the unref below.
  if (auto* text = static_cast<const char*>(g_hash_table_lookup(params, "w"))) {
    int parsed = 0;
    auto [end, ec] = std::from_chars(text, text + std::strlen(text), parsed);
    // The whole text must be a number in range: "96" gives 96, while "96px" stops at the p and "0"
    // or "2000" miss the range, so these three give 0.
    if (ec == std::errc() && *end == '\0' && parsed >= kMinThumbnailWidth &&
        parsed <= kMaxThumbnailWidth) {
      width = parsed;
    }
  }
  g_hash_table_unref(params);
  return width;
}

// The MIME type of an answered picture: the format of its bytes (a decoded
// copy or a thumbnail is not its source's), else of the path's extension;
// "" for what no row knows.
std::string_view PictureType(const std::string& path, std::string_view bytes) {
  const formats::Format* format = formats::ByContent(bytes);
  if (format == nullptr) {
    const size_t dot = path.rfind('.');
    const size_t slash = path.rfind('/');
    // A dot counts only after the last slash: "/a.b/c" has no extension. "/a/X.JPG" gives "JPG",
    // which is lowered because the registry compares exactly.
    if (dot != std::string::npos &&
        (slash == std::string::npos || dot > slash)) {
      std::string ext = path.substr(dot + 1);
      for (char& c : ext) c = char(g_ascii_tolower(c));
      format = formats::ByExtension(ext);
    }
  }
  return format != nullptr ? formats::MimeType(*format) : "";
}

}  // namespace

std::optional<std::string> FileLoader::Thumbnail(const std::string& path,
                                                 int width) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  // Seconds and nanoseconds join in one number (2 s and 5 ns give 2000000005), so two writes
  // within one second can still have different keys.
  const ThumbnailKey key{
      path, static_cast<int64_t>(st.st_size),
      int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec, width};
  if (auto cached = thumbnails_.Find(key)) return cached;
  Result<std::string> source = ReadFile(path);
  if (!source) return std::nullopt;
  Result<std::string> small = MakeThumbnail(*source, width);
  if (!small) {
    ctx().Debug(
        fmt::format("no thumbnail of {}: {}", path, small.error().text()));
    return std::nullopt;
  }
  thumbnails_.Store(key, *small);
  return std::move(*small);
}

std::optional<std::string> FileLoader::ViewableCopy(const std::string& path,
                                                    std::string_view source) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return std::nullopt;
  // The width is fixed at 0, since the copy keeps its full size and copies_ holds no other kind.
  const ThumbnailKey key{
      path, static_cast<int64_t>(st.st_size),
      int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec, 0};
  if (auto cached = copies_.Find(key)) return cached;
  Result<std::string> copy = MakeViewableCopy(source);
  if (!copy) {
    ctx().Debug(
        fmt::format("no decoded copy of {}: {}", path, copy.error().text()));
    return std::nullopt;
  }
  copies_.Store(key, *copy);
  return std::move(*copy);
}

void FileLoader::Serve(shell::HttpResponseWriter& response,
                       const std::string& path, const std::string& query) {
  ctx().Info(fmt::format("Request received: {}", path));
  ctx().Info(fmt::format("Requested file: {}", path));

  if (const int width = RequestedWidth(query); width > 0) {
    // Having no reduced picture is no error: the request goes on below as if it had named no
    // width.
    if (std::optional<std::string> small = Thumbnail(path, width)) {
      response.SetContentType(PictureType(path, *small));
      if (Status written = response.Write(*small); !written) {
        ctx().Error(fmt::format("failed to write response: {}",
                                written.error().text()));
      }
      return;
    }
  }

  // Only regular files are read, without blocking and up to a size cap: a
  // page could name /dev/zero or a FIFO.
  Result<std::string> bytes = ReadFile(path);
  // A failed read is ruled out first, as it has no bytes to look at. If no copy can be made, the
  // original bytes stay and are answered.
  if (bytes && NeedsViewableCopy(*bytes)) {
    if (std::optional<std::string> copy = ViewableCopy(path, *bytes)) {
      bytes = std::move(*copy);
    }
  }

  ctx().Info(fmt::format("Requested file done: {}", path));

  Status written;
  if (!bytes) {
    // The status goes before the body, as HTTP sends it first.
    response.WriteHeader(400);
    written = response.Write(fmt::format("Could not load file {}", path));
  } else if (bytes->empty()) {
    response.WriteHeader(404);
    written = response.Write(fmt::format("Empty file {}", path));
  } else {
    if (std::string_view type = PictureType(path, *bytes); !type.empty()) {
      response.SetContentType(type);
    }
    written = response.Write(*bytes);
  }
  if (!written) {
    ctx().Error(
        fmt::format("failed to write response: {}", written.error().text()));
  }
}

}  // namespace brevalo::fileloader
