// The settings service: owns the one settings record, loads it from
// "conf.json" at start, hands it to the pages as JSON, takes whole new records
// back, restores defaults and names every output file. The choosers that set
// a field (choosers.h) change the record through Update and Store; the update
// check is a service of its own (update_check.h).
//
// Ownership: Config owns the current record and replaces it whole with one
// atomic swap; Settings() hands out a shared reference, so a reader keeps a
// whole, unchanging record for as long as it holds it. The shell context is
// not owned (see base/context.h).
//
// Thread safety: every method may be called from any thread at the same time.
// Writes of "conf.json" are atomic (temporary file + rename) and serialised;
// each write takes the record current at that moment, so after racing changes
// the file ends holding the latest record, whole. Changes of one field
// (Update; the two choosers) are applied to the current record with
// compare-and-swap, so they never undo a concurrent whole replacement.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "backend/config/settings.h"
#include "backend/localstore/local_store.h"
#include "base/context.h"
#include "base/error.h"

namespace brevalo::config {

// The one naming rule for output files, over one settings record: in the
// source's folder in overwrite mode, else in outDir/rel_dir ("" is outDir
// itself); the name is prefix + name, "-" + label when a label is given,
// suffix, "." + ext. rel_dir is taken as it is; checking it is the caller's
// part.
std::string DestFor(const App& record, const std::string& rel_dir,
                    const std::string& name, const std::string& ext,
                    const std::string& label, const std::string& source);

class Config {
 public:
  // Loads "conf.json" from the store's folder; never fails and never writes
  // the file:
  //  - a file that cannot be read (commonly: none yet) gives the defaults;
  //  - a JSON object is decoded on its own: absent keys are zero, a member
  //    of the wrong type stays zero while the others are taken;
  //  - a file that is read but holds no JSON object (cut short, null,
  //    garbage) gives the defaults;
  //  - when the defaults cannot be built (no home folder, no output folder),
  //    the defaults with an empty output folder are used.
  // Nothing is printed: the first SetContext logs what went wrong, one
  // error line each (and a first start at info level).
  static std::unique_ptr<Config> NewConfig();
  // For tests: a service over an explicit store.
  static std::unique_ptr<Config> NewConfig(localstore::LocalStore store);

  // What was wrong with "conf.json" at start, for a program that keeps no
  // log: set when the file exists but could not be read, held no JSON
  // object (the defaults were used), or had members of the wrong type
  // (those were left at zero); absent when it was used whole or there is
  // none yet.
  struct LoadFailure {
    std::string path;  // the settings file
    std::string cause;
    bool defaults = false;  // the defaults were used instead of the file
  };
  const std::optional<LoadFailure>& StartFailure() const {
    return start_failure_;
  }

  // The current record. Never null.
  std::shared_ptr<const App> Settings() const;
  // Replaces the current record in memory only (no file write).
  void Replace(App record);

  // Stores the shell context (not owned; null means NullContext()). The
  // first call also logs a settings file that could not be used at start.
  void SetContext(shell::ShellContext* ctx);
  shell::ShellContext& ctx() const;
  // Stores the context; the bytes are ignored.
  void OnStartup(shell::ShellContext* ctx, const std::string& bytes);

  // Bound operations.
  nlohmann::json GetAppConfig() const;
  Status SetConfig(const std::string& text);
  Status RestoreDefaults();
  std::string GetVersion() const;
  std::string SetVersion(const std::string& version);
  Result<std::string> GetDefaultOutDir();
  std::string GetDest(const std::string& name, const std::string& ext,
                      const std::string& label,
                      const std::string& source) const;
  void OpenOutputDir();

  // GetDest for a file from a dropped folder: outside overwrite mode the
  // output goes under outDir/rel_dir ("" is outDir itself). rel_dir is
  // taken as it is; checking it is the caller's part.
  std::string GetDestUnder(const std::string& rel_dir, const std::string& name,
                           const std::string& ext, const std::string& label,
                           const std::string& source) const;

  // A new record with the defaults and the given tool path; creates the
  // default output folder when it is missing. Fails (and says why on the
  // standard output stream) when the home folder is unknown or the output
  // folder cannot be created.
  static Result<App> defaults(const std::string& tool_path);

  // The encoded form of a record, as "conf.json" holds it.
  static Result<std::string> Encode(const App& record);

  // Applies `change` to a copy of the current record and swaps the copy in,
  // retrying when another thread replaced the record in between; returns the
  // record swapped in. `change` may run more than once. Nothing is written.
  std::shared_ptr<const App> Update(const std::function<void(App&)>& change);
  // Writes the current record to "conf.json"; a failure is logged at error
  // level ("failed to marshal config: ..." or "failed to store config: ...")
  // and returned.
  Status store();

 private:
  explicit Config(localstore::LocalStore store);
  // $HOME/Brevalo, created (one level) when missing. Fails with "failed to
  // get user directory: CAUSE" or "failed to create default output
  // directory: CAUSE".
  static Result<std::string> DefaultOutDir();

  std::atomic<std::shared_ptr<const App>> app_;
  std::atomic<shell::ShellContext*> ctx_{nullptr};
  localstore::LocalStore local_store_;
  std::mutex store_mu_;  // serialises store()
  // What went wrong at start (the defaults, "conf.json"), each logged once
  // at error level by the first SetContext. Guarded by load_mu_.
  std::mutex load_mu_;
  std::vector<std::string> load_problems_;
  // No "conf.json" yet (a first start): said once at info level by the
  // first SetContext. Guarded by load_mu_.
  bool first_start_ = false;
  // Set while the service is made, constant afterwards.
  std::optional<LoadFailure> start_failure_;
};

}  // namespace brevalo::config
