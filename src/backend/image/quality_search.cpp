#include "backend/image/quality_search.h"

#include <algorithm>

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
    size_t count, Holds side, std::optional<size_t> hint,
    const std::function<Result<bool>(size_t)>& test) {
  SearchOutcome outcome;
  if (count == 0) return outcome;
  // Searched as the first index where `upper` holds: the test itself for
  // kHigh, its opposite for kLow. [low, high] is what is left unknown:
  // everything below low fails `upper`, everything above high passes.
  auto upper = [&](size_t i) -> Result<bool> {
    ++outcome.probes;
    auto held = test(i);
    if (!held) return held;
    return side == Holds::kHigh ? *held : !*held;
  };
  size_t low = 0, high = count - 1;
  size_t first = count;  // the first index known to pass `upper`
  if (hint) {
    size_t at = std::min(*hint, count - 1);
    auto held = upper(at);
    if (!held) return std::unexpected(held.error());
    // Widen from the hint by doubling steps until the boundary is inside.
    size_t step = 1;
    if (*held) {
      first = at;
      high = at == 0 ? 0 : at - 1;
      if (at == 0) low = 1;
      while (at > 0) {
        const size_t next = at >= step ? at - step : 0;
        auto h = upper(next);
        if (!h) return std::unexpected(h.error());
        if (!*h) {
          low = next + 1;
          break;
        }
        first = next;
        if (next == 0) {
          low = 1;
          high = 0;
          break;
        }
        high = next - 1;
        at = next;
        step *= 2;
      }
    } else {
      low = at + 1;
      while (low < count) {
        const size_t next = std::min(at + step, count - 1);
        auto h = upper(next);
        if (!h) return std::unexpected(h.error());
        if (*h) {
          first = next;
          high = next - 1;
          break;
        }
        low = next + 1;
        at = next;
        step *= 2;
      }
    }
  }
  // Halving what is left: [low, high] with `first` just above it.
  while (low <= high && low < count) {
    const size_t mid = low + (high - low) / 2;
    auto held = upper(mid);
    if (!held) return std::unexpected(held.error());
    if (*held) {
      first = mid;
      if (mid == 0) break;
      high = mid - 1;
    } else {
      low = mid + 1;
    }
  }
  if (side == Holds::kHigh) {
    if (first < count) outcome.found = first;
  } else if (first > 0) {
    outcome.found = first - 1;
  }
  return outcome;
}

}  // namespace brevalo::image
