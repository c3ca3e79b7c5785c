// The settings service: owns the one settings record, loads it from
// "conf.json" at start, hands it to the pages as JSON, takes whole new records
// back, restores defaults, names every output file and opens the folder and
// file choosers.
//
// Ownership: Config owns the current record and replaces it whole with one
// atomic swap; Settings() hands out a shared reference, so a reader keeps a
// whole, unchanging record for as long as it holds it. The shell context is
// not owned (see shell/context.h).
//
// Thread safety: every method may be called from any thread at the same time.
// Writes of "conf.json" are atomic (temporary file + rename); of two racing
// stores the file ends holding one whole record.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "backend/common/error.h"
#include "backend/config/settings.h"
#include "backend/localstore/local_store.h"
#include "shell/context.h"

namespace brevalo::config {

class Config {
 public:
  // Loads "conf.json" from the store's folder or builds the defaults; never
  // fails (see the implementation for the fallbacks).
  static std::unique_ptr<Config> NewConfig();
  // For tests: a service over an explicit store.
  static std::unique_ptr<Config> NewConfig(localstore::LocalStore store);

  // The current record. Never null.
  std::shared_ptr<const App> Settings() const;
  // Replaces the current record in memory only (no file write).
  void Replace(App record);

  void SetContext(shell::ShellContext* ctx);
  shell::ShellContext& ctx() const;

  // Bound operations.
  nlohmann::json GetAppConfig() const;
  Status SetConfig(const std::string& text);
  Status RestoreDefaults();
  std::string GetVersion() const;
  std::string SetVersion(const std::string& version);
  Result<std::string> GetDefaultOutDir();
  std::string SetOutDir();
  std::string SetLibvipsCmdPath();
  std::vector<std::string> GetOpenMultipleFilesDialog();
  std::string CheckVersion();
  std::string GetDest(const std::string& name, const std::string& ext,
                      const std::string& label,
                      const std::string& source) const;
  void OpenOutputDir();

  // A new record with the defaults and the given tool path.
  static Result<App> defaults(const std::string& tool_path);

 private:
  explicit Config(localstore::LocalStore store);
  Status store();

  std::atomic<std::shared_ptr<const App>> app_;
  std::atomic<shell::ShellContext*> ctx_;
  localstore::LocalStore local_store_;
};

}  // namespace brevalo::config
