// The shell context of brevalo-cli: there are no pages and no dialogs, so it
// turns the conversion run's events ("conversion:complete",
// "conversion:failed") into calls of the command line's own reporting, and
// drops every log line.
//
// Thread safety: every method may be called from any thread at once; the
// callbacks are set before the run starts and must be thread safe.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "base/context.h"

namespace brevalo::cli {

class CliContext final : public shell::ShellContext {
 public:
  // "conversion:complete": a file's main output and the sizes reported.
  std::function<void(const std::string& id, const std::string& output,
                     int64_t before, int64_t after)>
      on_complete;
  // "conversion:complete" of a file whose outputs missed the size budget,
  // with the largest such output's size and the budget; called just before
  // on_complete.
  std::function<void(const std::string& id, int64_t size, int64_t budget)>
      on_over_budget;
  // "conversion:complete" of a file whose outputs lost metadata their format
  // cannot hold ("GIF holds none"); called just before on_complete.
  std::function<void(const std::string& id, const std::string& note)>
      on_metadata_not_kept;
  // "conversion:complete" of an animated source whose output holds its
  // first frame only; called just before on_complete.
  std::function<void(const std::string& id)> on_first_frame_only;
  // "conversion:failed": a file that could not be taken in or written, with
  // the cause.
  std::function<void(const std::string& id, const std::string& cause)>
      on_failure;
  // "notify" of type "warn" about no file in particular of the page's list
  // (no "id"): what the window shows as a warning, for example a photo that
  // keeps its orientation tag.
  std::function<void(const std::string& message)> on_warning;

  void Log(shell::LogLevel level, std::string_view message) override;
  void Emit(std::string_view name, const nlohmann::json& data) override;
  Result<std::string> OpenDirectoryDialog(const shell::DialogOptions&) override;
  Result<std::string> OpenFileDialog(const shell::DialogOptions&) override;
  Result<std::vector<std::string>> OpenMultipleFilesDialog(
      const shell::DialogOptions&) override;
  void OpenURL(std::string_view) override {}
};

}  // namespace brevalo::cli
