// What a file's "conversion:complete" says of how its outputs were written:
// "format", "quality" and, when measured, "score" of the main output,
// "target" when a visual target was searched, "best" (true) when target
// "best" chose the format, and "outputs", one object
// {"path", "format", "quality", "score"?, "encodes"} per output in the
// order of File::Outputs ("encodes": the encoder runs it took).
#pragma once

#include <nlohmann/json.hpp>

#include "backend/image/file.h"

namespace brevalo::image {

// Adds those members to `event`; nothing when Write recorded no look for
// some output (the engine route, a lossless JPEG from its coefficients).
void AddLookFields(const File& file, nlohmann::json& event);

}  // namespace brevalo::image
