/*
 * Keeps the run log as a JSON document that is read afresh whenever runs are needed; no decoded
 * copy stays in memory. Appending and the pages' JSON both start from the same decoded, sorted
 * list, so an entry that does not decode also leaves the file at the next successful append.
 * Encoding adds sums for each run, which decoding ignores and the next encoding works out again.
 */
#include "backend/stat/history.h"

#include <algorithm>

namespace brevalo::stat {
namespace {

constexpr char kRunsFile[] = "runs.json";
constexpr int64_t kDayMs = 24 * 60 * 60 * 1000;

// Refuses fractions and negatives. An unsigned number above the int64_t range, such as 2^63, turns
// negative in the conversion and is refused too. `out` may have been overwritten even when the
// result is false.
bool ReadCount(const nlohmann::json& object, const char* key, int64_t& out) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_number_integer()) return false;
  out = it->get<int64_t>();
  return out >= 0;
}

// An entry as the log holds it; false when it is not one.
bool DecodeRun(const nlohmann::json& item, RunEntry& run) {
  if (!item.is_object() || !ReadCount(item, "date", run.Date)) return false;
  auto formats = item.find("formats");
  if (formats == item.end() || !formats->is_object()) return false;
  for (const auto& [name, value] : formats->items()) {
    FormatRun f;
    if (name.empty() || !value.is_object() ||
        !ReadCount(value, "files", f.Files) ||
        !ReadCount(value, "before", f.Before) ||
        !ReadCount(value, "after", f.After)) {
      // One bad format rejects the whole run, so its sums never cover just a part of it.
      return false;
    }
    run.Formats[name] = f;
  }
  return !run.Formats.empty();
}

nlohmann::json EncodeRun(const RunEntry& run) {
  FormatRun sum;
  nlohmann::json formats = nlohmann::json::object();
  for (const auto& [name, f] : run.Formats) {
    sum.Files += f.Files;
    sum.Before += f.Before;
    sum.After += f.After;
    formats[name] = {
        {"files", f.Files}, {"before", f.Before}, {"after", f.After}};
  }
  return {{"date", run.Date},
          {"files", sum.Files},
          {"before", sum.Before},
          {"after", sum.After},
          {"formats", formats}};
}

}  // namespace

std::vector<RunEntry> History::Runs() const {
  std::vector<RunEntry> runs;
  Result<std::string> content = store_.Load(kRunsFile);
  if (!content) return runs;
  // With exceptions off, a syntax error gives a discarded value, which is not an object and so
  // reads as an empty log.
  nlohmann::json doc = nlohmann::json::parse(*content, nullptr, false);
  if (!doc.is_object()) return runs;
  auto list = doc.find("runs");
  if (list == doc.end() || !list->is_array()) return runs;
  for (const nlohmann::json& item : *list) {
    RunEntry run;
    if (DecodeRun(item, run)) runs.push_back(std::move(run));
  }
  // Runs with equal dates keep their order in the file.
  std::stable_sort(
      runs.begin(), runs.end(),
      [](const RunEntry& a, const RunEntry& b) { return a.Date < b.Date; });
  return runs;
}

Status History::Append(const RunEntry& run, int64_t now_ms) {
  if (!saved_ || run.Formats.empty()) return {};
  // Held from the read to the store: otherwise two appends could start from the same list and the
  // later store would drop the other's run. Runs() must not take mu_, since it is called here with
  // the lock held.
  std::lock_guard lock(mu_);
  // 366 days are 31,622,400,000 ms; a run dated exactly that long before now_ms is still kept.
  const int64_t oldest = now_ms - kKeptDays * kDayMs;
  nlohmann::json list = nlohmann::json::array();
  for (const RunEntry& kept : Runs()) {
    if (kept.Date >= oldest) list.push_back(EncodeRun(kept));
  }
  list.push_back(EncodeRun(run));
  if (Status s = store_.Store(nlohmann::json{{"runs", list}}.dump(), kRunsFile);
      !s) {
    return Fail(s.error().Wrap("run log"));
  }
  return {};
}

nlohmann::json History::GetHistory() const {
  nlohmann::json list = nlohmann::json::array();
  for (const RunEntry& run : Runs()) list.push_back(EncodeRun(run));
  return {{"runs", list}};
}

}  // namespace brevalo::stat
