// A shell context for tests: records every log line, event and URL, and
// answers dialogs from scripted replies.
//
// Thread safety: all methods may be called from any thread.
#pragma once

#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "base/context.h"

namespace brevalo::testing {

struct LogLine {
  shell::LogLevel level;
  std::string message;
};

struct EmittedEvent {
  std::string name;
  nlohmann::json data;
};

class RecordingContext : public shell::ShellContext {
 public:
  void Log(shell::LogLevel level, std::string_view message) override;
  void Emit(std::string_view name, const nlohmann::json& data) override;
  Result<std::string> OpenDirectoryDialog(
      const shell::DialogOptions& options) override;
  Result<std::string> OpenFileDialog(
      const shell::DialogOptions& options) override;
  Result<std::vector<std::string>> OpenMultipleFilesDialog(
      const shell::DialogOptions& options) override;
  void OpenURL(std::string_view url) override;

  // Scripted answers, taken in order by the dialog methods. With none
  // scripted a dialog fails with "no dialog scripted".
  void ScriptDirectory(Result<std::string> answer);
  void ScriptFile(Result<std::string> answer);
  void ScriptFiles(Result<std::vector<std::string>> answer);

  std::vector<LogLine> logs() const;
  std::vector<EmittedEvent> events() const;
  std::vector<EmittedEvent> events(std::string_view name) const;
  std::vector<std::string> urls() const;
  std::vector<shell::DialogOptions> dialog_options() const;
  // Whether some log line at level has exactly this message.
  bool HasLog(shell::LogLevel level, std::string_view message) const;
  // Whether some log line at level starts with prefix.
  bool HasLogPrefix(shell::LogLevel level, std::string_view prefix) const;

 private:
  mutable std::mutex mu_;
  std::vector<LogLine> logs_;
  std::vector<EmittedEvent> events_;
  std::vector<std::string> urls_;
  std::vector<shell::DialogOptions> dialog_options_;
  std::deque<Result<std::string>> directories_;
  std::deque<Result<std::string>> files_;
  std::deque<Result<std::vector<std::string>>> file_lists_;
};

}  // namespace brevalo::testing
