#include "backend/image/quality_search.h"

#include <algorithm>
#include <cmath>

#include "backend/codecs/avif/avif.h"

namespace brevalo::image {

std::vector<int64_t> QualitySteps(std::string_view format) {
  std::vector<int64_t> steps;
  if (format == "avif") {
    for (int64_t q = 0; q <= 100; ++q) {
      if (q < 100 && basic::avif::Quantizer(q + 1) == basic::avif::Quantizer(q))
        continue;
      steps.push_back(q);
    }
    return steps;
  }
  for (int64_t q = format == "jpg" ? 1 : 0; q <= 100; ++q) steps.push_back(q);
  return steps;
}

Result<SearchOutcome> SearchQuality(
    size_t count, const std::function<Result<bool>(size_t)>& fits) {
  SearchOutcome outcome;
  // [low, high] is what is left unknown: everything below low fits,
  // everything above high does not.
  size_t low = 0, high = count;  // high is one past the last unknown
  while (low < high) {
    const size_t mid = low + (high - low - 1) / 2;
    ++outcome.probes;
    auto held = fits(mid);
    if (!held) return std::unexpected(held.error());
    if (*held) {
      outcome.found = mid;
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  return outcome;
}

namespace {

// The score gained per index assumed until two probes measure it: near the
// levels, JPEG's and WebP's SSIMULACRA 2 gains about 0.75 a quality step,
// AVIF's about one a quantizer step.
constexpr double kSlope = 0.75;

}  // namespace

Result<SearchOutcome> SearchScore(
    size_t count, double target, size_t start,
    const std::function<Result<double>(size_t)>& score) {
  SearchOutcome outcome;
  if (count == 0) return outcome;
  // The highest index known to miss and the lowest known to pass, with
  // their scores; the last two probes, for the slope before a bracket.
  struct Point {
    size_t at;
    double score;
  };
  std::optional<Point> miss, pass, last, before;
  size_t next = std::min(start, count - 1);
  double moved = 0;  // the last move before a bracket, in indices
  int moves = 0;     // how many such moves
  // The bracket's width before the last two probes, once bracketed.
  size_t width_last = 0, width_before = 0;
  for (;;) {
    ++outcome.probes;
    auto got = score(next);
    if (!got) return std::unexpected(got.error());
    const Point point{next, *got};
    if (point.score >= target) {
      pass = point;
    } else {
      miss = point;
    }
    before = last;
    last = point;
    if (pass && pass->at == 0) break;
    if (miss && miss->at == count - 1) break;
    if (miss && pass) {
      const size_t width = pass->at - miss->at;
      if (width <= 1) break;
      // Two probes that did not halve the bracket: the next one halves it.
      const bool halve = width_before != 0 && 2 * width > width_before;
      width_before = width_last;
      width_last = width;
      size_t guess = miss->at + width / 2;
      if (!halve && pass->score > miss->score) {
        const double x = double(miss->at) + (target - miss->score) *
                                                double(width) /
                                                (pass->score - miss->score);
        guess = size_t(std::ceil(x));
      } else {
        width_before = 0;
      }
      next = std::clamp(guess, miss->at + 1, pass->at - 1);
      continue;
    }
    // One side only: out to where the score line crosses the target, its
    // slope from the last two probes (or kSlope from one); from the third
    // such move on, each at least twice the one before, so that a flat
    // stretch is soon crossed.
    const bool up = !pass;
    double slope = kSlope;
    if (before) {
      const double measured = (last->score - before->score) /
                              (double(last->at) - double(before->at));
      if (measured > 0) slope = measured;
    }
    ++moves;
    const double move =
        std::max({1.0, std::ceil(std::abs(target - last->score) / slope),
                  moves >= 3 ? 2.0 * moved : 0.0});
    const double room = up ? double(count - 1 - last->at) : double(last->at);
    const size_t by = size_t(std::min(move, room));
    moved = double(by);
    next = up ? last->at + by : last->at - by;
  }
  if (pass) outcome.found = pass->at;
  return outcome;
}

}  // namespace brevalo::image
