/*
 * Turns the texts of the look setting into typed values: a target score, and the list of formats
 * to try. The parsers hold no state, match names exactly against two constant tables, and report a
 * text they do not know as an error that quotes it. The string views they hand out point at static
 * storage, so they outlive the caller's text.
 */
#include "backend/look/target.h"

#include <charconv>
#include <cmath>
#include <string>
#include <vector>

namespace brevalo::look {

namespace {

// SSIMULACRA 2's own reading of its scale: 90, not told apart from the
// original at 1:1; 80, very high quality; 70, high quality (artefacts seen
// only side by side). The corpus's figures agree (bench/README.md).
constexpr Level kLevels[] = {
    {"visually-lossless", 90},
    {"high", 80},
    {"good", 70},
};

constexpr std::string_view kSearchable[] = {"jpg", "webp", "avif"};

}  // namespace

std::span<const Level> Levels() { return kLevels; }

Result<std::optional<double>> ParseTarget(std::string_view text) {
  if (text.empty()) return std::optional<double>{};
  for (const Level& level : kLevels) {
    if (level.key == text) return std::optional<double>{level.score};
  }
  double value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  // from_chars stops at the first character it cannot use, so ptr == end turns away "85%". It also
  // reads "inf" and "nan", which isfinite rejects.
  if (ec == std::errc() && ptr == end && std::isfinite(value) && value > 0 &&
      value <= 100) {
    return std::optional<double>{value};
  }
  return std::unexpected(Error("unknown look level: " + std::string(text)));
}

bool Searchable(std::string_view format) {
  for (std::string_view name : kSearchable) {
    if (name == format) return true;
  }
  return false;
}

Result<std::vector<std::string_view>> ParseCandidates(std::string_view text) {
  std::vector<std::string_view> out;
  if (text.empty()) return std::vector<std::string_view>{"webp", "avif"};
  size_t start = 0;
  // With <=, a trailing comma yields one more, empty name, which then fails: "webp," moves start
  // to 5, the text's size. "webp" also moves it to 5, but past its size of 4, so the loop ends.
  while (start <= text.size()) {
    size_t comma = text.find(',', start);
    if (comma == std::string_view::npos) comma = text.size();
    std::string_view name = text.substr(start, comma - start);
    if (name == "jpeg") name = "jpg";
    bool known = false;
    for (std::string_view searchable : kSearchable) {
      if (searchable == name) {
        known = true;
        name = searchable;  // a view of the constant, not of `text`
      }
    }
    if (!known) {
      return std::unexpected(
          Error("not a format the look is searched for: " + std::string(name)));
    }
    // Compared after the alias is resolved, so "jpeg,jpg" gives a single "jpg"; the first mention
    // sets the order.
    bool repeated = false;
    for (std::string_view have : out) repeated = repeated || have == name;
    if (!repeated) out.push_back(name);
    start = comma + 1;
  }
  return out;
}

}  // namespace brevalo::look
