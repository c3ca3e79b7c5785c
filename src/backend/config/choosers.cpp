/*
 * Runs the native choosers and feeds a picked path into the settings. The two setters follow one
 * course: open the dialog on the current record, leave early on failure or an empty choice,
 * otherwise swap the field in through Update and then write the file with store.
 */
#include "backend/config/choosers.h"

namespace brevalo::config {

namespace {

// The choosers start in the output folder and hide hidden files.
shell::DialogOptions ChooserOptions(const App& record) {
  shell::DialogOptions options;
  options.default_directory = record.OutDir;
  options.show_hidden_files = false;
  return options;
}

}  // namespace

std::string Choosers::SetOutDir() {
  shell::ShellContext& ctx = config_.ctx();
  Result<std::string> chosen =
      ctx.OpenDirectoryDialog(ChooserOptions(*config_.Settings()));
  if (!chosen) {
    ctx.Error("failed to open directory dialog: " + chosen.error().text());
    // The record is read again here because it may have been replaced while the dialog was open.
    return config_.Settings()->OutDir;
  }
  if (chosen->empty()) return config_.Settings()->OutDir;
  // The lambda copies the choice instead of moving it, since Update may run it again after losing
  // a race.
  std::shared_ptr<const App> record =
      config_.Update([&](App& r) { r.OutDir = *chosen; });
  ctx.Info("set output directory: " + *chosen);
  if (Status s = config_.store(); !s)
    ctx.Info("failed to store config: " + s.error().text());
  // This is the record this call swapped in, so a later change by another thread does not alter
  // the answer.
  return record->OutDir;
}

std::string Choosers::SetLibvipsCmdPath() {
  shell::ShellContext& ctx = config_.ctx();
  Result<std::string> chosen =
      ctx.OpenFileDialog(ChooserOptions(*config_.Settings()));
  if (!chosen) {
    ctx.Error("failed to open file dialog: " + chosen.error().text());
    return config_.Settings()->LibvipsCmdPath;
  }
  if (chosen->empty()) return config_.Settings()->LibvipsCmdPath;
  std::shared_ptr<const App> record =
      config_.Update([&](App& r) { r.LibvipsCmdPath = *chosen; });
  ctx.Info("set output file: " + *chosen);
  if (Status s = config_.store(); !s)
    ctx.Error("failed to store config: " + s.error().text());
  return record->LibvipsCmdPath;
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
