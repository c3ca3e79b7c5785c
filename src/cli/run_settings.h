// The settings record of one command-line run: the user's saved settings,
// then a saved preset's values (applied as the window's preset switch
// applies them: config/presets.h), then the command-line options. Nothing
// here writes "conf.json".
//
// Thread safety: pure functions of their arguments.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "backend/config/settings.h"
#include "base/error.h"
#include "cli/options.h"

namespace brevalo::cli {

// The names of the saved presets, in their stored order.
std::vector<std::string> PresetNames(const config::App& settings);

// `settings` with the values of the preset called `name` and then the
// options applied. Fails with a message for the user when the preset does
// not exist (naming those that do), a value does not apply, or the result
// names no output format (a damaged settings file, and no --format).
Result<config::App> RunSettings(const config::App& settings,
                                const Options& options);

// Whether writing the settings' target needs the external engine: a format
// the built-in encoders do not write, or the sources' own formats (some may
// be the engine's only), except in lossless mode, which is the built-in
// route's: a source it cannot read is then refused on its own. Target
// "best" never does.
bool NeedsEngine(const config::App& settings);

}  // namespace brevalo::cli
