// The visual target of the setting "look": the SSIMULACRA 2 score every
// output must reach, its quality searched per picture instead of the one
// quality of the settings.
//
// A target is one of the named levels below or a number text ("85", "72.5",
// above 0 and at most 100); "" sets none (the settings' quality applies).
// The levels' scores were chosen from the measurements in bench/README.md
// ("Looks the same").
//
// Thread safety: pure functions over constant tables.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace brevalo::look {

struct Level {
  std::string_view key;  // the setting's text and the CLI's word
  double score;          // SSIMULACRA 2, at or above which an output passes
};

// From the strictest to the most lenient.
std::span<const Level> Levels();

// The score the text asks for; nullopt for "". Fails with "unknown look
// level: TEXT" for any other text that is neither a level nor such a number.
Result<std::optional<double>> ParseTarget(std::string_view text);

// The formats whose quality the target is searched for (the built-in
// route's lossy encoders): "jpg", "webp", "avif".
bool Searchable(std::string_view format);

// The target "best" of the settings: the candidates' formats as a list
// ("webp,avif"), empty text meaning WebP and AVIF. Fails with "not a format
// the look is searched for: NAME" for a name outside Searchable, and for an
// empty list.
Result<std::vector<std::string_view>> ParseCandidates(std::string_view text);

// The target's name in the settings and on the command line.
inline constexpr std::string_view kBestFormat = "best";

}  // namespace brevalo::look
