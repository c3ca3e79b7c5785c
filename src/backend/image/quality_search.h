// The searches of an encoder's quality over the qualities it tells apart,
// each stopping when the bracket is one step: SearchQuality, a bisection
// for the highest quality whose output fits a size budget, and SearchScore,
// which follows a rising score to where it reaches a target (the visual target:
// the lowest quality whose output looks the same).
//
// Thread safety: pure functions; the test is called on the caller's thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace brevalo::image {

// The qualities `format`'s built-in lossy encoder tells apart, ascending:
// "jpg" 1..100, "webp" 0..100, "avif" the highest quality of each quantizer
// (so that the one written is the finest of its step), any other 0..100.
std::vector<int64_t> QualitySteps(std::string_view format);

struct SearchOutcome {
  // The index of the quality found; nullopt when none of `count` does.
  std::optional<size_t> found;
  int probes = 0;  // how many times the test ran
};

// The highest of indices 0..count-1 for which `fits` holds, assuming it
// holds below one boundary and fails above it (a size budget: the outputs
// that fit), by bisection, each index tried at most once. When nothing
// fits, index 0 is the last tried. A failure of `fits` ends the search
// with it.
Result<SearchOutcome> SearchQuality(
    size_t count, const std::function<Result<bool>(size_t)>& fits);

// Searches indices 0..count-1 for the lowest whose `score` reaches
// `target`, assuming scores rise with the index (a visual target: the
// score of the output at each quality). From `start` (a prediction, or the
// quality found for another output of the picture) it steps out until the
// target is bracketed, then probes where the line between the bracket's
// scores crosses the target, halving instead when a probe did not at least
// halve the bracket; it stops when the bracket is one step, each index
// tried at most once. `found` is nullopt when the top index misses (then
// tried last). A failure of `score` ends the search with it.
Result<SearchOutcome> SearchScore(
    size_t count, double target, size_t start,
    const std::function<Result<double>(size_t)>& score);

}  // namespace brevalo::image
