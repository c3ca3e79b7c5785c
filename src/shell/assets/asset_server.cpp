/*
 * Turns a request into a status, a content type and a body, trying the embedded page files first
 * and the fallback handler second. Serve leaves the lookup to FindEmbedded, which tries a few
 * candidate names in the resource bundle and copies out the first hit. Both routes share the same
 * typing: the extension table first, then GLib's guess from the name and leading bytes. The
 * serving methods are const and build each answer in local variables, so they change no member.
 */
#include "shell/assets/asset_server.h"

#include <glib.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>
#include <vector>

namespace brevalo::shell::assets {

namespace {

struct TypeEntry {
  std::string_view extension;
  std::string_view content_type;
};

// The pages' own files. A picture from disk is typed by the local file
// handler, which knows the formats (the registry's MIME types).
constexpr std::array kContentTypes = {
    TypeEntry{"html", "text/html; charset=utf-8"},
    TypeEntry{"htm", "text/html; charset=utf-8"},
    TypeEntry{"js", "text/javascript; charset=utf-8"},
    TypeEntry{"mjs", "text/javascript; charset=utf-8"},
    TypeEntry{"css", "text/css; charset=utf-8"},
    TypeEntry{"json", "application/json"},
    TypeEntry{"map", "application/json"},
    TypeEntry{"txt", "text/plain; charset=utf-8"},
    TypeEntry{"svg", "image/svg+xml"},
    TypeEntry{"ico", "image/x-icon"},
    TypeEntry{"png", "image/png"},
    TypeEntry{"woff", "font/woff"},
    TypeEntry{"woff2", "font/woff2"},
    TypeEntry{"ttf", "font/ttf"},
    TypeEntry{"otf", "font/otf"},
    TypeEntry{"wasm", "application/wasm"},
};

// The unsigned char parameter matters: std::tolower is undefined for negative values, which a
// plain char can hold for non-ASCII bytes.
std::string Lower(std::string_view text) {
  std::string lower(text);
  std::ranges::transform(lower, lower.begin(), [](unsigned char c) {
    return static_cast<char>(std::tolower(c));
  });
  return lower;
}

// The last path element has an extension ("/a/b.js"), unlike "/settings".
bool HasExtension(std::string_view path) {
  size_t slash = path.rfind('/');
  size_t dot = path.rfind('.');
  // A dot counts only after the last slash, so "/v1.2/settings" has no extension and is still
  // treated as a route.
  return dot != std::string_view::npos &&
         (slash == std::string_view::npos || dot > slash);
}

}  // namespace

std::string ContentTypeForName(std::string_view name) {
  size_t slash = name.rfind('/');
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos ||
      (slash != std::string_view::npos && dot < slash)) {
    return "";
  }
  // A name ending in a dot gives an empty extension, which matches no entry. Lowering the case
  // lets "LOGO.PNG" find "png".
  std::string extension = Lower(name.substr(dot + 1));
  for (const auto& entry : kContentTypes) {
    if (entry.extension == extension) return std::string(entry.content_type);
  }
  return "";
}

std::string ContentTypeForFile(std::string_view path, std::string_view bytes) {
  std::string type = ContentTypeForName(path);
  if (!type.empty()) return type;
  gboolean uncertain = TRUE;
  std::string name(path);
  // At most the first 4096 bytes are examined, which bounds the work for large bodies.
  gchar* guessed = g_content_type_guess(
      name.c_str(), reinterpret_cast<const guchar*>(bytes.data()),
      std::min<size_t>(bytes.size(), 4096), &uncertain);
  gchar* mime =
      guessed != nullptr ? g_content_type_get_mime_type(guessed) : nullptr;
  // A guess GLib marks as uncertain is dropped, so the answer falls to application/octet-stream.
  // type holds its own copy, so both strings can be freed below; g_free accepts null.
  if (mime != nullptr && !uncertain) type = mime;
  g_free(mime);
  g_free(guessed);
  return type.empty() ? "application/octet-stream" : type;
}

AssetServer::AssetServer(GResource* pages, std::string prefix,
                         HttpHandler* fallback)
    : pages_(pages), prefix_(std::move(prefix)), fallback_(fallback) {}

// Candidates are tried in order and the exact name wins. With the prefix "/brevalo/pages",
// "/settings" looks up "/brevalo/pages/settings", then the same with ".html", then with
// "/index.html"; "/app.js" is looked up only as it stands.
std::optional<Answer> AssetServer::FindEmbedded(const std::string& path) const {
  if (pages_ == nullptr || path.empty() || path.front() != '/') {
    return std::nullopt;
  }
  std::vector<std::string> candidates;
  if (path.back() == '/') {
    candidates.push_back(path + "index.html");
  } else {
    candidates.push_back(path);
    if (!HasExtension(path)) {
      candidates.push_back(path + ".html");
      candidates.push_back(path + "/index.html");
    }
  }
  for (const std::string& candidate : candidates) {
    std::string name = prefix_ + candidate;
    // A hit returns a reference that must be released, and the body is copied before that happens
    // below. A miss returns null and moves on to the next candidate.
    GBytes* bytes = g_resource_lookup_data(
        pages_, name.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
    if (bytes == nullptr) continue;
    gsize size = 0;
    const char* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    // Typed by the candidate rather than the requested path: "/settings" has no extension, but the
    // "/settings.html" it resolved to gives text/html. The data pointer may be null for an empty
    // file, hence the "" in its place.
    Answer answer{200, ContentTypeForName(candidate),
                  std::string(data != nullptr ? data : "", size)};
    g_bytes_unref(bytes);
    if (answer.content_type.empty()) {
      answer.content_type = ContentTypeForFile(candidate, answer.body);
    }
    return answer;
  }
  return std::nullopt;
}

std::string QueryOf(std::string_view target) {
  const size_t mark = target.find('?');
  if (mark == std::string_view::npos) return "";
  std::string_view query = target.substr(mark + 1);
  // Without a "#", find returns npos and substr keeps the whole rest: "/a?x=1#top" gives "x=1",
  // and "/a?x=1" gives the same.
  return std::string(query.substr(0, query.find('#')));
}

Answer AssetServer::Serve(std::string_view method, const std::string& path,
                          const std::string& query) const {
  if (method == "GET" || method == "HEAD") {
    if (auto embedded = FindEmbedded(path)) return std::move(*embedded);
  }
  if (fallback_ == nullptr) {
    return {404, "text/plain; charset=utf-8", "not found"};
  }
  BufferedResponse response;
  fallback_->ServeHTTP(response, HttpRequest{std::string(method), path, query});
  Answer answer{response.status, "", std::move(response.body)};
  // The path does not describe an error text, so a 404 for "/a.png" is sent as plain text and not
  // as image/png.
  if (answer.status != 200) {
    answer.content_type = "text/plain; charset=utf-8";
  } else if (!response.content_type.empty()) {
    answer.content_type = std::move(response.content_type);
  } else {
    answer.content_type = ContentTypeForFile(path, answer.body);
  }
  return answer;
}

}  // namespace brevalo::shell::assets
