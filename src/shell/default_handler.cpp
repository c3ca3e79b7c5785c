#include "shell/default_handler.h"

#include <gio/gio.h>

#include <string>

namespace brevalo::shell {

namespace {

// Whether `text` starts with a URI scheme ("https:", "file:", ...).
bool HasScheme(std::string_view text) {
  size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  for (size_t i = 0; i < colon; ++i) {
    char c = text[i];
    bool ok =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
        (i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'));
    if (!ok) return false;
  }
  return true;
}

}  // namespace

Status LaunchDefaultHandler(std::string_view url) {
  std::string uri(url);
  if (!HasScheme(url)) {
    // A local path: make it absolute and turn it into a file: URI.
    GFile* file = g_file_new_for_path(uri.c_str());
    char* text = g_file_get_uri(file);
    uri = text;
    g_free(text);
    g_object_unref(file);
  }
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) {
    std::string message = error ? error->message : "unknown failure";
    g_clear_error(&error);
    return Fail(message);
  }
  return {};
}

}  // namespace brevalo::shell
