#include "cli/cli_context.h"

namespace brevalo::cli {
namespace {

// The run's log line for a file that failed: the prefix, the file's id,
// "，" and the cause.
constexpr std::string_view kFailurePrefix = "文件转换失败 1：";
constexpr std::string_view kFailureSeparator = "，";

Error NoDialogs() { return Error("brevalo-cli shows no dialogs"); }

}  // namespace

void CliContext::Log(shell::LogLevel level, std::string_view message) {
  if (level != shell::LogLevel::kError || !message.starts_with(kFailurePrefix))
    return;
  message.remove_prefix(kFailurePrefix.size());
  size_t separator = message.find(kFailureSeparator);
  if (separator == std::string_view::npos || !on_failure) return;
  on_failure(std::string(message.substr(0, separator)),
             std::string(message.substr(separator + kFailureSeparator.size())));
}

void CliContext::Emit(std::string_view name, const nlohmann::json& data) {
  if (name != "conversion:complete" || !on_complete) return;
  if (on_over_budget && data.value("overBudget", false)) {
    on_over_budget(data.value("id", ""));
  }
  on_complete(data.value("id", ""), data.value("path", ""),
              data.value("beforeSize", int64_t{0}),
              data.value("size", int64_t{0}));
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
