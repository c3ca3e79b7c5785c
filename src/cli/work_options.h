// The options that make brevalo-cli a unit of work for batch engines: work
// lists, shards, skipping what is done and watching folders. Kept apart from
// the conversion options so that each group reads as one concept.
//
// Thread safety: plain functions of their arguments.
#pragma once

#include <CLI/CLI.hpp>

#include "cli/options.h"

namespace brevalo::cli {

// Declares --files-from, -0/--null, --shard, --skip-unchanged, --watch and
// --settle on `app`, storing into `options`.
void AddWorkOptions(CLI::App& app, Options& options);

}  // namespace brevalo::cli
