/*
 * Turns the run's named events into calls on whichever callbacks are set, unpacking the JSON
 * payload into typed arguments with a default for each absent key. One completion can set off
 * several calls: the budget, metadata and first-frame notes come first and on_complete last, all
 * on the emitting thread. An event without a matching callback is dropped, and the three dialog
 * calls fail with one shared error.
 */
#include "cli/cli_context.h"

namespace brevalo::cli {
namespace {

Error NoDialogs() { return Error("brevalo-cli shows no dialogs"); }

}  // namespace

void CliContext::Log(shell::LogLevel, std::string_view) {}

void CliContext::Emit(std::string_view name, const nlohmann::json& data) {
  // value() throws on JSON that is not an object, so other payloads end here. Absent keys take the
  // defaults, but a key that is present must hold the expected type.
  if (!data.is_object()) return;
  if (name == "conversion:complete" && on_complete) {
    if (on_over_budget && data.value("overBudget", false)) {
      on_over_budget(data.value("id", ""),
                     data.value("overBudgetSize", int64_t{0}),
                     data.value("budget", int64_t{0}));
    }
    if (on_metadata_not_kept && data.contains("metadataNotKept")) {
      on_metadata_not_kept(data.value("id", ""),
                           data.value("metadataNotKept", ""));
    }
    if (on_first_frame_only && data.value("firstFrameOnly", false)) {
      on_first_frame_only(data.value("id", ""));
    }
    on_complete(data.value("id", ""), data.value("path", ""),
                data.value("beforeSize", int64_t{0}),
                data.value("size", int64_t{0}));
  } else if (name == "conversion:failed" && on_failure) {
    on_failure(data.value("id", ""), data.value("cause", ""));
  } else if (name == "notify" && on_warning && !data.contains("id") &&
             data.value("type", "") == "warn") {
    on_warning(data.value("msg", ""));
  }
}

Result<std::string> CliContext::OpenDirectoryDialog(
    const shell::DialogOptions&) {
  return Fail(NoDialogs());
}

Result<std::string> CliContext::OpenFileDialog(const shell::DialogOptions&) {
  return Fail(NoDialogs());
}

Result<std::vector<std::string>> CliContext::OpenMultipleFilesDialog(
    const shell::DialogOptions&) {
  return Fail(NoDialogs());
}

}  // namespace brevalo::cli
