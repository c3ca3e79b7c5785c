/*
 * Supplies the fallbacks of the shell interface: clipboard calls that fail unless a shell
 * overrides them, and a shared context that stands in when there is no shell. Its dialogs return
 * errors rather than the empty result that means the user cancelled.
 */
#include "base/context.h"

namespace brevalo::shell {

std::string_view LogTag(LogLevel level) {
  switch (level) {
    case LogLevel::kTrace:
      return "TRA";
    case LogLevel::kDebug:
      return "DEB";
    case LogLevel::kInfo:
      return "INF";
    case LogLevel::kWarning:
      return "WAR";
    case LogLevel::kError:
      return "ERR";
  }
  // Reached only by a value outside the enumerators, such as a cast integer.
  return "ERR";
}

Result<ClipboardImage> ShellContext::ReadClipboardImage() {
  return Fail("no clipboard here");
}

Status ShellContext::WriteClipboardImage(const ClipboardImage&) {
  return Fail("no clipboard here");
}

namespace {

class NullShellContext final : public ShellContext {
 public:
  void Log(LogLevel, std::string_view) override {}
  void Emit(std::string_view, const nlohmann::json&) override {}
  Result<std::string> OpenDirectoryDialog(const DialogOptions&) override {
    return Fail("no shell is running");
  }
  Result<std::string> OpenFileDialog(const DialogOptions&) override {
    return Fail("no shell is running");
  }
  Result<std::vector<std::string>> OpenMultipleFilesDialog(
      const DialogOptions&) override {
    return Fail("no shell is running");
  }
  void OpenURL(std::string_view) override {}
};

}  // namespace

ShellContext& NullContext() {
  // Created on first use, which C++ makes thread-safe, and never deleted, so the reference stays
  // valid even while static objects are destroyed at exit.
  static NullShellContext* context = new NullShellContext();
  return *context;
}

}  // namespace brevalo::shell
