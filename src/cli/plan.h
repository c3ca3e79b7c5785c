// The output paths a run would write, named as the run names them: each
// input's variants and then its main output, claimed in command-line order
// so that same names get their numbered forms as in the run.
//
// Thread safety: reads the settings and, for a variant on the built-in route
// that follows the image's aspect ratio, decodes the source; call it from any
// thread.
#pragma once

#include <string>
#include <vector>

#include "backend/config/config.h"
#include "cli/inputs.h"

namespace brevalo::cli {

// For each input (by index): its variants' paths, then its main output's
// path last; empty for an input that cannot be converted (see Problem).
std::vector<std::vector<std::string>> PlanOutputs(
    const config::Config& config, const std::vector<Input>& inputs);

}  // namespace brevalo::cli
