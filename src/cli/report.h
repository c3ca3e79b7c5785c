// What brevalo-cli tells the user about a run: a progress bar on a terminal
// (done/total, MB/s, time left) or one line per file, one JSON object per
// file with --json, and the closing summary. Each failure is said once on
// standard error: on its file's line, or (on a terminal and with --json,
// where files have no line there) before the summary.
//
// Thread safety: Done and Failed may be called from any thread at once;
// Start comes before them and Finish after them.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace brevalo::cli {

// A file whose outputs missed the size budget: the size of the largest one
// that did and the budget, in bytes.
struct BudgetMiss {
  int64_t size = 0;
  int64_t budget = 0;
};

class Report {
 public:
  // `err` takes progress and the summary; `out` takes the JSON lines.
  // `terminal`: draw a progress bar instead of one line per file.
  Report(std::FILE* out, std::FILE* err, bool json, bool terminal);

  // The run has `files` files of `bytes` bytes in total.
  void Start(size_t files, int64_t bytes);
  // One file converted: its main output and the sizes before and after.
  // `missed`: its outputs missed the size budget (said on its line with both
  // sizes, and in its JSON line as "overBudget" and "budget"). `not_kept`:
  // the metadata the outputs' format cannot hold ("GIF holds none"), said
  // once on the file's line.
  // `look`: how the outputs were written (image/look_fields.h), its
  // "format", "quality", "score", "target", "best" and "outputs" copied
  // into the JSON line and the main output's format, quality and score said
  // on the file's line. `first_frame_only`: the source is an animation and
  // the output holds its first frame ("animation: first frame only" on its
  // line, "firstFrameOnly" in its JSON line).
  void Done(const std::string& path, const std::string& output, int64_t before,
            int64_t after, std::optional<BudgetMiss> missed = std::nullopt,
            const std::string& not_kept = "",
            const nlohmann::json& look = nlohmann::json(),
            bool first_frame_only = false);
  // One file that failed, with the reason.
  void Failed(const std::string& path, int64_t before,
              const std::string& reason);
  // One file skipped because its outputs are done.
  void Skipped(const std::string& path, const std::string& output,
               int64_t before);
  // Names this process's shard ("K/N") in every JSON line; before Start.
  void SetShard(std::string text) { shard_ = std::move(text); }
  // Writes the summary; returns the exit status (0 all converted, 1 not).
  int Finish();

 private:
  void Progress();                     // with mu_ held
  void Line(const std::string& text);  // with mu_ held

  std::FILE* out_;
  std::FILE* err_;
  bool json_;
  bool terminal_;
  std::mutex mu_;
  std::chrono::steady_clock::time_point start_;
  size_t total_files_ = 0;
  int64_t total_bytes_ = 0;
  size_t done_ = 0;
  int64_t done_bytes_ = 0;
  int64_t before_ = 0;  // of the converted files
  int64_t after_ = 0;
  std::vector<std::string> failures_;
  size_t skipped_ = 0;
  std::string shard_;
};

// "1.5 MB", "820 kB", "12 B".
std::string FormatBytes(int64_t bytes);

}  // namespace brevalo::cli
