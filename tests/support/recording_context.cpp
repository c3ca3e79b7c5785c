/*
 * Keeps what the code under test sends to the shell in lists and answers its dialogs from queues
 * that the test fills beforehand. One mutex guards all of this state, and each method holds it for
 * its whole body, so calls from several threads are recorded in one definite order. The readers
 * return copies, which later calls do not change.
 */
#include "support/recording_context.h"

namespace brevalo::testing {

namespace {

// The caller must hold mu_, as the queue is read and changed without locking here. Each answer is
// used once, and an empty queue gives a failure at once instead of waiting for a script.
template <typename T>
Result<T> Take(std::deque<Result<T>>& queue) {
  if (queue.empty()) return Fail("no dialog scripted");
  Result<T> answer = std::move(queue.front());
  queue.pop_front();
  return answer;
}

}  // namespace

void RecordingContext::Log(shell::LogLevel level, std::string_view message) {
  std::lock_guard lock(mu_);
  logs_.push_back({level, std::string(message)});
}

void RecordingContext::Emit(std::string_view name, const nlohmann::json& data) {
  std::lock_guard lock(mu_);
  events_.push_back({std::string(name), data});
}

Result<std::string> RecordingContext::OpenDirectoryDialog(
    const shell::DialogOptions& options) {
  std::lock_guard lock(mu_);
  // The options are recorded before the answer is taken, so a dialog that fails for want of a
  // script still shows up in dialog_options().
  dialog_options_.push_back(options);
  return Take(directories_);
}

Result<std::string> RecordingContext::OpenFileDialog(
    const shell::DialogOptions& options) {
  std::lock_guard lock(mu_);
  dialog_options_.push_back(options);
  // Each kind of dialog has its own queue, so an answer given to ScriptDirectory is not used up
  // here.
  return Take(files_);
}

Result<std::vector<std::string>> RecordingContext::OpenMultipleFilesDialog(
    const shell::DialogOptions& options) {
  std::lock_guard lock(mu_);
  dialog_options_.push_back(options);
  return Take(file_lists_);
}

void RecordingContext::OpenURL(std::string_view url) {
  std::lock_guard lock(mu_);
  urls_.emplace_back(url);
}

void RecordingContext::ScriptDirectory(Result<std::string> answer) {
  std::lock_guard lock(mu_);
  directories_.push_back(std::move(answer));
}

void RecordingContext::ScriptFile(Result<std::string> answer) {
  std::lock_guard lock(mu_);
  files_.push_back(std::move(answer));
}

void RecordingContext::ScriptFiles(Result<std::vector<std::string>> answer) {
  std::lock_guard lock(mu_);
  file_lists_.push_back(std::move(answer));
}

std::vector<LogLine> RecordingContext::logs() const {
  std::lock_guard lock(mu_);
  return logs_;
}

std::vector<EmittedEvent> RecordingContext::events() const {
  std::lock_guard lock(mu_);
  return events_;
}

// Matches the full name and keeps the order of emission; the result is empty when nothing matches.
std::vector<EmittedEvent> RecordingContext::events(
    std::string_view name) const {
  std::lock_guard lock(mu_);
  std::vector<EmittedEvent> out;
  for (const auto& e : events_)
    if (e.name == name) out.push_back(e);
  return out;
}

std::vector<std::string> RecordingContext::urls() const {
  std::lock_guard lock(mu_);
  return urls_;
}

// The three dialog kinds share this one list, in the order they were opened.
std::vector<shell::DialogOptions> RecordingContext::dialog_options() const {
  std::lock_guard lock(mu_);
  return dialog_options_;
}

bool RecordingContext::HasLog(shell::LogLevel level,
                              std::string_view message) const {
  std::lock_guard lock(mu_);
  for (const auto& l : logs_)
    if (l.level == level && l.message == message) return true;
  return false;
}

// The level must be equal, not merely as severe. An empty prefix matches any line at that level.
bool RecordingContext::HasLogPrefix(shell::LogLevel level,
                                    std::string_view prefix) const {
  std::lock_guard lock(mu_);
  for (const auto& l : logs_)
    if (l.level == level && l.message.starts_with(prefix)) return true;
  return false;
}

}  // namespace brevalo::testing
