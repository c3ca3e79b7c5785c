#include "cli/cli_context.h"

namespace brevalo::cli {
namespace {

Error NoDialogs() { return Error("brevalo-cli shows no dialogs"); }

}  // namespace

void CliContext::Log(shell::LogLevel, std::string_view) {}

void CliContext::Emit(std::string_view name, const nlohmann::json& data) {
  if (!data.is_object()) return;
  if (name == "notify" && on_warning && !data.contains("id") &&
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
