// The operations the pages can call: every public operation of the bound
// objects (the application object App of module main, Config, Stat,
// FileManager, Libvips), each under "module.Type.Operation". This is the one
// list of bindings; a new public operation gets its line here.
#pragma once

#include "app/app.h"
#include "shell/bridge/bindings.h"

namespace brevalo {

// Binds the operations of the services `app` references; a service that was
// not created is left out. The services must outlive the table.
shell::bridge::Bindings BindServices(App& app);

}  // namespace brevalo
