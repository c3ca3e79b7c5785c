/*
 * Hands the GResource from brevalo_pages_get_resource to C++ callers through EmbeddedPages.
 */
#include <gio/gio.h>

#include "shell/assets/asset_server.h"

extern "C" GResource* brevalo_pages_get_resource(void);

namespace brevalo::shell::assets {

GResource* EmbeddedPages() { return brevalo_pages_get_resource(); }

}  // namespace brevalo::shell::assets
