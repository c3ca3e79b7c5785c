// The folder and file choosers of the settings page. Each opens a native
// chooser through the settings service's shell context, starting in the
// current output folder with hidden files not shown. The two that pick a
// setting put the choice into the settings record and write "conf.json".
//
// Ownership: the settings service is not owned and must outlive this object.
//
// Thread safety: every method may be called from any thread at the same time;
// a choice changes only its own field of the record, with the settings
// service's compare-and-swap (Config::Update).
#pragma once

#include <string>
#include <vector>

#include "backend/config/config.h"

namespace brevalo::config {

class Choosers {
 public:
  explicit Choosers(Config& config) : config_(config) {}

  // Bound operations (as "config.Config.*").
  //
  // A folder chooser for the output folder; returns the folder in force
  // afterwards: the chosen one, or the old one when the chooser was
  // cancelled or failed (logged). A choice that cannot be written stays in
  // force.
  std::string SetOutDir();
  // The same for the path of the `vips` tool, with a file chooser.
  std::string SetLibvipsCmdPath();
  // A chooser for several files; their paths in the chooser's order, none
  // when it was cancelled or failed (logged). Nothing is stored.
  std::vector<std::string> GetOpenMultipleFilesDialog();

 private:
  Config& config_;
};

}  // namespace brevalo::config
