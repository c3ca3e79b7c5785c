// The asset server of both shells: answers the pages' requests from the page
// files embedded in the program and passes every other request to the
// fallback handler (the local file handler).
//
// Routing: a GET or HEAD whose path names an embedded file is answered with
// that file and its content type; "/" and a folder path ending in "/" name
// the folder's index.html, and a route without an extension ("/settings")
// also finds "settings.html" or "settings/index.html". Every other GET, and
// every request with another method, goes to the fallback with the same
// (percent-decoded, query-free) path; its answer has the content type the
// fallback set, else the one its path and bytes give.
//
// Ownership: the resource bundle and the fallback are not owned and must
// outlive the server. Thread safety: Serve may run on any number of threads
// at once.
#pragma once

#include <gio/gio.h>

#include <optional>
#include <string>
#include <string_view>

#include "base/http_handler.h"

namespace brevalo::shell::assets {

// The query of a request target or URI: the text after the first "?" up to
// any "#", "" when there is none.
std::string QueryOf(std::string_view target);

struct Answer {
  int status = 200;
  std::string content_type;
  std::string body;
};

class AssetServer {
 public:
  // `pages` holds the page files under `prefix` (no trailing "/").
  AssetServer(GResource* pages, std::string prefix, HttpHandler* fallback);

  // `query` (as sent, without "?") goes to the fallback handler only.
  Answer Serve(std::string_view method, const std::string& path,
               const std::string& query = "") const;

  // The embedded file a path names, if any (see Routing above).
  std::optional<Answer> FindEmbedded(const std::string& path) const;

 private:
  GResource* pages_;
  std::string prefix_;
  HttpHandler* fallback_;
};

// The content type for a file name of the pages (HTML, scripts, styles,
// fonts, their icons), by its extension; "" when unknown.
std::string ContentTypeForName(std::string_view name);

// The content type of an answer the fallback did not type: by extension,
// else sniffed from its first bytes, else "application/octet-stream".
std::string ContentTypeForFile(std::string_view path, std::string_view bytes);

// The page files embedded in this program, under EmbeddedPagesPrefix().
GResource* EmbeddedPages();
constexpr std::string_view kEmbeddedPagesPrefix = "/brevalo/pages";

}  // namespace brevalo::shell::assets
