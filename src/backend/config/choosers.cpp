#include "backend/config/choosers.h"

#include <fmt/format.h>

#include <string_view>

namespace brevalo::config {

namespace {

// The choosers start in the output folder and hide hidden files.
shell::DialogOptions ChooserOptions(const App& record) {
  shell::DialogOptions options;
  options.default_directory = record.OutDir;
  options.show_hidden_files = false;
  return options;
}

// Opens a chooser of one path through `open` and puts the choice into the
// record's `field`; returns the field's value afterwards. A failed chooser
// is logged as "failed to open KIND dialog: CAUSE"; a choice that cannot be
// written stays in force (store logged why).
std::string ChooseInto(Config& config,
                       Result<std::string> (shell::ShellContext::*open)(
                           const shell::DialogOptions&),
                       std::string App::*field, std::string_view kind,
                       std::string_view done) {
  shell::ShellContext& ctx = config.ctx();
  std::shared_ptr<const App> record = config.Settings();
  Result<std::string> chosen = (ctx.*open)(ChooserOptions(*record));
  if (!chosen) {
    ctx.Error(fmt::format("failed to open {} dialog: {}", kind,
                          chosen.error().text()));
    return (*record).*field;
  }
  if (chosen->empty()) return (*record).*field;
  record = config.Update([&](App& r) { r.*field = *chosen; });
  ctx.Info(fmt::format("{}: {}", done, *chosen));
  (void)config.store();
  return (*record).*field;
}

}  // namespace

std::string Choosers::SetOutDir() {
  return ChooseInto(config_, &shell::ShellContext::OpenDirectoryDialog,
                    &App::OutDir, "directory", "set output directory");
}

std::string Choosers::SetLibvipsCmdPath() {
  return ChooseInto(config_, &shell::ShellContext::OpenFileDialog,
                    &App::LibvipsCmdPath, "file", "set output file");
}

std::vector<std::string> Choosers::GetOpenMultipleFilesDialog() {
  shell::ShellContext& ctx = config_.ctx();
  Result<std::vector<std::string>> chosen =
      ctx.OpenMultipleFilesDialog(ChooserOptions(*config_.Settings()));
  if (!chosen) {
    ctx.Error("failed to open file dialog: " + chosen.error().text());
    return {};
  }
  return *chosen;
}

}  // namespace brevalo::config
