/*
 * Copies the page runtime's text out of the program's GResource bundle into a string of its own.
 */
#include "shell/runtime/runtime_script.h"

#include <gio/gio.h>

extern "C" GResource* brevalo_shell_get_resource(void);

namespace brevalo::shell {

std::string RuntimeScript() {
  GBytes* bytes = g_resource_lookup_data(brevalo_shell_get_resource(),
                                         "/brevalo/shell/runtime.js",
                                         G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
  if (bytes == nullptr) return "";
  gsize size = 0;
  const char* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  // The copy comes before the unref, because data points into bytes.
  std::string script(data, size);
  g_bytes_unref(bytes);
  return script;
}

}  // namespace brevalo::shell
