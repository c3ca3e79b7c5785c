// The shell context of brevalo-cli: there are no pages and no dialogs, and
// the files' reports come to the conversion as the file manager's observer
// (cli/conversion.h), so it passes on only the warnings about no file in
// particular, and drops every log line.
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
