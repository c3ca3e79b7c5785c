/*
 * Turns a link or path into a URI and launches the desktop's handler for it, reporting GIO's error
 * text on failure.
 */
#include "shell/gtk/open_url.h"

#include <gio/gio.h>

namespace brevalo::shell::gtk {

std::string UriFor(std::string_view url_or_path) {
  std::string text(url_or_path);
  if (text.empty()) return text;
  // A scheme is at least two characters, so "C:\…" is no URI either.
  gchar* scheme = g_uri_parse_scheme(text.c_str());
  bool is_uri = scheme != nullptr && std::string_view(scheme).size() > 1;
  g_free(scheme);
  if (is_uri) return text;
  // From /home/u, "a b.txt" becomes /home/u/a b.txt and then a file URI ending in a%20b.txt; the
  // file need not exist.
  gchar* absolute = g_canonicalize_filename(text.c_str(), nullptr);
  gchar* uri = g_filename_to_uri(absolute, nullptr, nullptr);
  // If no URI can be formed, the text is returned unchanged.
  std::string result = uri != nullptr ? uri : text;
  g_free(uri);
  g_free(absolute);
  return result;
}

Status OpenWithDefaultHandler(std::string_view url_or_path) {
  std::string uri = UriFor(url_or_path);
  if (uri.empty()) return Fail("nothing to open");
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) {
    std::string text = error != nullptr ? error->message : "unknown failure";
    if (error != nullptr) g_error_free(error);
    return Fail(text);
  }
  return {};
}

}  // namespace brevalo::shell::gtk
