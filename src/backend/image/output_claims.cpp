/*
 * Orders the files of a run by turn and hands out distinct output paths. Begin blocks on next_,
 * which End moves forward, while Claim records each path in a map that the constructor has already
 * filled with the sources.
 */
#include "backend/image/output_claims.h"

#include <fmt/format.h>

#include "backend/common/path.h"

namespace brevalo::image {

std::string NumberedPath(const std::string& path, int n) {
  const size_t name_start = path.rfind('/') + 1;  // npos + 1 == 0
  size_t dot = path.rfind('.');
  // A dot in a folder name does not count: "a.b/photo" becomes "a.b/photo (2)".
  if (dot == std::string::npos || dot < name_start) dot = path.size();
  return fmt::format("{} ({}){}", path.substr(0, dot), n, path.substr(dot));
}

OutputClaims::OutputClaims(const std::vector<std::string>& sources)
    : ended_(sources.size(), false) {
  for (size_t turn = 0; turn < sources.size(); ++turn) {
    // A source handed over twice stays reserved for its first file.
    claimed_.try_emplace(CleanPath(sources[turn]), Holder{turn, true});
  }
}

void OutputClaims::Begin(size_t turn) {
  std::unique_lock lock(mu_);
  if (next_ >= turn) return;
  std::condition_variable mine;
  // The map points at a condition variable on this stack, so the entry must be erased before
  // returning.
  const auto entry = waiting_.emplace(turn, &mine);
  mine.wait(lock, [&] { return next_ >= turn; });
  waiting_.erase(entry);
}

std::string OutputClaims::Claim(size_t turn, const std::string& path) {
  std::lock_guard lock(mu_);
  std::string candidate = path;
  for (int n = 2;; ++n) {
    auto [it, inserted] =
        claimed_.try_emplace(CleanPath(candidate), Holder{turn, false});
    if (inserted) return candidate;
    Holder& holder = it->second;
    // Only the first claim of its own source succeeds; a repeat gets a number.
    if (holder.reserved && holder.turn == turn) {
      holder.reserved = false;
      return candidate;
    }
    candidate = NumberedPath(path, n);
  }
}

void OutputClaims::End(size_t turn) {
  std::lock_guard lock(mu_);
  if (turn >= ended_.size() || ended_[turn]) return;
  // Turns may end out of order: if 1 ends before 0, next_ stays 0, then jumps to 2.
  ended_[turn] = true;
  while (next_ < ended_.size() && ended_[next_]) ++next_;
  for (auto it = waiting_.begin(); it != waiting_.end() && it->first <= next_;
       ++it) {
    it->second->notify_one();
  }
}

}  // namespace brevalo::image
