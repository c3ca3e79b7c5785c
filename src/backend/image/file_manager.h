// The image pipeline service bound to the pages: takes image files in
// (HandleFile), keeps them in a pending list, and converts that list in a
// conversion run (Convert) with a pool of up to 100 workers, reporting each
// file and each run once to its observer (run_observer.h): done, failed (at
// intake too), skipped, and the run's totals. Each failure is also one line
// of the log. Within one run no two outputs share a path: later files get
// numbered names (output_claims.h). Every output a run writes carries its
// stamp (stamp.h), set before the file's report.
//
// Ownership: the manager owns the pending File records until a run that took
// them ends, or Clear. A pending record holds no image data (see file.h), so
// a batch of any size takes little memory until its files are converted.
// Config, Stat and Libvips are borrowed and outlive the manager; so does the
// shell context.
//
// Thread safety: every public method may be called from any thread at the
// same time (the bridge runs each page call on its own thread). The pending
// list is guarded by mu_. Runs do not overlap: a Convert waits for the
// previous run to end before it takes the list, and it converts and drops
// only the records it took. Decoding and encoding run at most as many at a
// time as there are cores, intake included.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "backend/config/config.h"
#include "backend/image/file.h"
#include "backend/image/picture_budget.h"
#include "backend/image/run_observer.h"
#include "backend/stat/stat.h"
#include "base/context.h"
#include "base/error.h"

namespace brevalo::libvips {
class Libvips;
}

namespace brevalo::image {

class OutputClaims;
class Pool;

class FileManager {
 public:
  // `picture_bytes`: how much decoded picture memory intake may keep for
  // the run (picture_budget.h).
  FileManager(config::Config& config, stat::Stat& stats,
              libvips::Libvips& libvips,
              size_t picture_bytes = PictureBudget::DefaultBytes());
  ~FileManager();
  FileManager(const FileManager&) = delete;
  FileManager& operator=(const FileManager&) = delete;

  // Sets the shell context used for logs and events (start-up sets it
  // directly; OnStartup is the bound form and always succeeds).
  void SetContext(shell::ShellContext* ctx);
  Status OnStartup(shell::ShellContext* ctx);

  // Takes one image description (JSON text of the File form) in: refuses a
  // relative folder that leaves the output folder (rel_dir.h), opens the
  // source and notes its size and modification time, takes its type from
  // its first bytes where they name one (File::Identify), decodes it within
  // the picture budget or checks it (File::CheckSource, built-in route; no
  // picture is kept in lossless mode) or copies it to its temporary copy
  // (engine route), and appends it to the pending list. A "data" member of
  // the description is ignored: the file at the path is what is converted.
  // On failure nothing is added, and a description that could be read is
  // reported failed (and logged) once.
  Status HandleFile(const std::string& text);
  // Converts every pending unconverted record; blocks until the run ends.
  // Outputs are named in hand-over order (File::Order, then intake order).
  // Each file follows the settings record current when its worker starts
  // it. Returns one error per failed file.
  std::vector<Error> Convert();
  // Closes the running pool: files being converted finish, the others are
  // skipped. Never fails.
  void Cancel();
  // Opens a result location with the system (its folder in overwrite
  // mode). Always succeeds.
  Status OpenFile(const std::string& path);
  // Empties the pending list.
  void Clear();
  // The image files below a dropped or chosen folder (see folder_listing.h),
  // at most kFolderFileLimit of them: {"files": [paths] or null, "total":
  // how many were found}. A path that is no readable folder lists nothing.
  // Never fails.
  nlohmann::json ListFolderImages(const std::string& folder);
  static constexpr size_t kFolderFileLimit = 10000;

  // Whether later runs convert on threads of background priority
  // (priority.h), so a window drawn on the same cores stays responsive. Off
  // by default; the window and brevalo-serve turn it on, the CLI does not.
  void SetBackgroundWorkers(bool background) {
    background_workers_ = background;
  }

  // The keeper of the sources that outputs replace (overwrite mode); files
  // taken in later use it, and each run begins its journal. Without one,
  // such sources are replaced for good. Borrowed; outlives the manager.
  void SetKeeper(originals::Keeper* keeper) { keeper_ = keeper; }

  // Who hears of the files and runs (none: nobody); returns the one it
  // replaces. Borrowed; set it between runs.
  RunObserver* SetObserver(RunObserver* observer) {
    return observer_.exchange(observer);
  }

  // Number of pending records (for tests and diagnostics).
  size_t PendingCount() const;

  // Test hook: called on the worker at the start of every file's handling,
  // after its settings record is taken and before any output is written.
  // Set it before a run starts.
  void SetBeforeHandleHookForTesting(std::function<void(const File&)> hook);

 private:
  struct Run;

  // Converts one record of a run; `turn` is its place in the run's claims.
  std::pair<std::vector<Error>, int64_t> handleFile(File& file,
                                                    OutputClaims& claims,
                                                    size_t turn);
  void ConvertOne(Run& run, File& file, size_t turn);
  // Stamps every output of a converted file as made from its source (as
  // taken in) with `settings`; a failure is logged once a run.
  void StampOutputs(const File& file,
                    const std::shared_ptr<const config::App>& settings);
  // Reports a file that failed at intake or in a run, with its code as
  // FailureCode names it, and logs it: `log` is the line's text.
  void Failed(const File& file, const Error& cause, bool at_intake,
              const std::string& log);
  // A file whose run failed: reported and logged once; returns the entry
  // of Convert's list ("文件转换失败 3：NAME").
  Error RunFailed(const File& file, const Error& cause);
  shell::ShellContext& ctx() const;

  config::Config& config_;
  stat::Stat& stats_;
  libvips::Libvips& libvips_;
  std::atomic<shell::ShellContext*> ctx_;

  // Declared before files_: the records' charges go back to it.
  PictureBudget pictures_;
  mutable std::mutex mu_;  // guards files_ and pool_
  std::vector<std::unique_ptr<File>> files_;
  std::shared_ptr<Pool> pool_;  // the latest run's pool

  std::atomic<bool> background_workers_{false};
  std::atomic<originals::Keeper*> keeper_{nullptr};
  std::atomic<RunObserver*> observer_{nullptr};

  // Held by a run for its whole length, so runs never overlap.
  std::mutex run_mu_;
  // Whether this run has logged an output that could not keep the source's
  // file times (said once a run).
  std::atomic<bool> dates_failure_logged_{false};
  // Whether this run has logged an output it could not stamp.
  std::atomic<bool> stamp_failure_logged_{false};
  // The fingerprint (stamp.h) of the latest settings record stamped with:
  // the files of a run share their record, and it need not be hashed for
  // each. Guarded by fingerprint_mu_.
  std::mutex fingerprint_mu_;
  std::shared_ptr<const config::App> fingerprinted_;
  std::string fingerprint_;

  std::function<void(const File&)> before_handle_hook_;
};

}  // namespace brevalo::image
