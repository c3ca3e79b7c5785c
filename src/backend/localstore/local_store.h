// Whole-file load and store of named files in the per-user configuration
// folder. Knows nothing of the files' contents.
//
// Store writes atomically: a temporary file in the same folder, flushed, then
// renamed over the old one (an existing file keeps its permission bits), so
// an interrupted write never leaves a shortened file. Missing parent folders
// of the configuration folder are created.
//
// Thread safety: a LocalStore is immutable after construction; Load and Store
// may run from any thread. Two Stores of the same name race, and the file ends
// holding one of the two contents, whole.
#pragma once

#include <string>

#include "base/error.h"

namespace brevalo::localstore {

class LocalStore {
 public:
  // The configuration folder from the environment (see ConfigDir()).
  static LocalStore NewLocalStore();
  explicit LocalStore(std::string conf_dir) : ConfDir(std::move(conf_dir)) {}

  Result<std::string> Load(const std::string& name) const;
  Status Store(const std::string& content, const std::string& name) const;

  std::string ConfDir;
};

// Linux: $XDG_CONFIG_HOME/Brevalo when set, else $HOME/.config/Brevalo.
// macOS: $HOME/Library/Preferences/Brevalo.
std::string ConfigDir();

}  // namespace brevalo::localstore
