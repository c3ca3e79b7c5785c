/*
 * Turns the outcomes of a run's files into JSON records, plain lines or a progress bar, and sums
 * them up at the end. Start sets the clock and the totals; then each finished file takes the one
 * mutex, updates the shared counters and writes its record, line or bar under that lock, so output
 * from several threads does not interleave. Line and Progress check the output mode themselves,
 * which lets the callers call both without asking. Finish works out the converted count from the
 * other counters and the exit status from the failure list.
 */
#include "cli/report.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

namespace brevalo::cli {
namespace {

double Seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// Rounds to the nearest second by adding a half before truncating: 89.6 becomes 90 and prints
// "1:30". Minutes are not folded into hours, so 3725 seconds print "62:05".
std::string FormatDuration(double seconds) {
  int whole = static_cast<int>(seconds + 0.5);
  return fmt::format("{}:{:02}", whole / 60, whole % 60);
}

// `status` is "ok", "failed" or "skipped"; `shard` is left out when empty.
void WriteJson(std::FILE* out, const std::string& path,
               const std::string& output, int64_t before, int64_t after,
               const std::string& error, const std::string& status,
               const std::string& shard,
               const std::optional<BudgetMiss>& missed = std::nullopt,
               const std::string& not_kept = "",
               const nlohmann::json& look = nlohmann::json(),
               bool first_frame_only = false) {
  using Json = nlohmann::ordered_json;
  // Empty text becomes JSON null, so "output" and "error" are present in every record.
  auto text_or_null = [](const std::string& text) {
    return text.empty() ? Json() : Json(text);
  };
  // The ordered JSON type keeps the keys in the order written here. "after" is null unless the
  // status is "ok", so the 0 that Failed and Skipped pass is not read as a size.
  Json line = {
      {"path", path},     {"output", text_or_null(output)},
      {"before", before}, {"after", status == "ok" ? Json(after) : Json()},
      {"status", status}, {"error", text_or_null(error)}};
  if (!shard.empty()) line["shard"] = shard;
  if (missed) {
    line["overBudget"] = true;
    line["budget"] = missed->budget;
  }
  if (!not_kept.empty()) line["metadataNotKept"] = not_kept;
  // The default argument is JSON null, not an object, and copies nothing.
  if (look.is_object()) {
    for (const char* key :
         {"format", "quality", "score", "target", "best", "outputs"}) {
      // The contains test is needed: reading a missing key from a const JSON object is undefined.
      if (look.contains(key)) line[key] = look[key];
    }
  }
  if (first_frame_only) line["firstFrameOnly"] = true;
  fmt::print(out, "{}\n", line.dump());
  // Hands each record to a reader on a pipe as its file ends, not when the buffer fills.
  std::fflush(out);
}

}  // namespace

// The unit is chosen before rounding, in powers of 1000: 1'500'000 gives "1.5 MB", while 999'999
// is still in kB and rounds to "1000 kB".
std::string FormatBytes(int64_t bytes) {
  if (bytes >= 1'000'000) return fmt::format("{:.1f} MB", bytes / 1e6);
  if (bytes >= 1'000) return fmt::format("{:.0f} kB", bytes / 1e3);
  return fmt::format("{} B", bytes);
}

Report::Report(std::FILE* out, std::FILE* err, bool json, bool terminal)
    : out_(out), err_(err), json_(json), terminal_(terminal) {}

void Report::Start(size_t files, int64_t bytes) {
  std::lock_guard lock(mu_);
  start_ = std::chrono::steady_clock::now();
  total_files_ = files;
  total_bytes_ = bytes;
  Progress();
}

void Report::Done(const std::string& path, const std::string& output,
                  int64_t before, int64_t after,
                  std::optional<BudgetMiss> missed, const std::string& not_kept,
                  const nlohmann::json& look, bool first_frame_only) {
  std::lock_guard lock(mu_);
  ++done_;
  // done_bytes_ also grows for failed and skipped files, because it drives the bar; before_ and
  // after_ grow here alone, because the summary's saving is about converted files.
  done_bytes_ += before;
  before_ += before;
  after_ += after;
  if (json_) {
    WriteJson(out_, path, output, before, after, "", "ok", shard_, missed,
              not_kept, look, first_frame_only);
  }
  std::string written;
  if (look.is_object() && look.contains("score")) {
    written =
        fmt::format(", {} quality {}, score {:.1f}", look.value("format", ""),
                    look.value("quality", 0), look.value("score", 0.0));
  }
  // 2'000'000 bytes down to 500'000 give 75.0; an output larger than its source gives a negative
  // figure. An empty source gives 0 instead of a division by zero.
  double saving = before > 0 ? 100.0 - 100.0 * after / before : 0;
  Line(fmt::format("{} -> {} ({} -> {}, {:.1f}%){}{}{}", path, output,
                   FormatBytes(before), FormatBytes(after), saving,
                   missed ? fmt::format(", over the size budget: {} > {}",
                                        FormatBytes(missed->size),
                                        FormatBytes(missed->budget))
                          : "",
                   not_kept.empty() ? "" : ", metadata not kept: " + not_kept,
                   first_frame_only ? ", animation: first frame only" : "") +
       written);
  Progress();
}

void Report::Failed(const std::string& path, int64_t before,
                    const std::string& reason) {
  std::lock_guard lock(mu_);
  ++done_;
  done_bytes_ += before;
  // Kept in every mode, since Finish also takes the exit status from this list.
  failures_.push_back(fmt::format("{}: {}", path, reason));
  if (json_) {
    WriteJson(out_, path, "", before, 0, reason, "failed", shard_);
  }
  Line(fmt::format("failed: {}: {}", path, reason));
  Progress();
}

void Report::Skipped(const std::string& path, const std::string& output,
                     int64_t before) {
  std::lock_guard lock(mu_);
  ++done_;
  ++skipped_;
  done_bytes_ += before;
  if (json_) WriteJson(out_, path, output, before, 0, "", "skipped", shard_);
  Line(fmt::format("unchanged: {}", path));
  Progress();
}

void Report::Line(const std::string& text) {
  // A terminal shows the bar alone; failures are listed at the end.
  if (terminal_ || json_) return;
  fmt::print(err_, "{}\n", text);
}

void Report::Progress() {
  if (!terminal_) return;
  constexpr int kWidth = 30;
  double elapsed = Seconds(std::chrono::steady_clock::now() - start_);
  // Multiplying first keeps the integer division useful: 7 of 20 files give 30 * 7 / 20 = 10
  // cells, where 7 / 20 would give 0. A run of no files shows a full bar. done_ must not pass the
  // total given to Start, as the dots fill kWidth - filled.
  int filled =
      total_files_ ? static_cast<int>(kWidth * done_ / total_files_) : kWidth;
  std::string rate = "-- MB/s";
  std::string left = "--:--";
  // Until a file with bytes has finished there is no rate to divide by, so the dashes stay. With
  // 30 of 90 MB done in 10 s, the rate is 3 MB/s and the remaining 60 MB give "0:20".
  if (elapsed > 0 && done_bytes_ > 0) {
    double per_second = done_bytes_ / elapsed;
    rate = FormatBytes(static_cast<int64_t>(per_second)) + "/s";
    left = FormatDuration((total_bytes_ - done_bytes_) / per_second);
  }
  // Returns to the start of the line and clears it, so a shorter text leaves no tail of the longer
  // one before it.
  fmt::print(err_, "\r\033[K[{}{}] {}/{}  {}  {} left",
             std::string(filled, '#'), std::string(kWidth - filled, '.'), done_,
             total_files_, rate, left);
  std::fflush(err_);
}

int Report::Finish() {
  std::lock_guard lock(mu_);
  if (terminal_) fmt::print(err_, "\r\033[K");
  // Where each file had its line, its failure was said there.
  if (terminal_ || json_) {
    for (const std::string& failure : failures_) {
      fmt::print(err_, "failed: {}\n", failure);
    }
  }
  // Failed and skipped files are counted in done_ too, so the difference cannot go below zero: 10
  // done with 2 failed and 3 skipped leave 5.
  size_t converted = done_ - failures_.size() - skipped_;
  double saving = before_ > 0 ? 100.0 - 100.0 * after_ / before_ : 0;
  std::string skipped =
      skipped_ ? fmt::format("{} unchanged, ", skipped_) : std::string();
  fmt::print(err_,
             "{} of {} files converted, {}{} -> {}, saved {:.1f}%, {:.1f} s\n",
             converted, total_files_, skipped, FormatBytes(before_),
             FormatBytes(after_), saving,
             Seconds(std::chrono::steady_clock::now() - start_));
  return failures_.empty() ? 0 : 1;
}

}  // namespace brevalo::cli
