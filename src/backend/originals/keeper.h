// What happens to a source that its output replaces (overwrite mode, or an
// output folder that is the source's own), and the undo of the last run
// that replaced any.
//
// The settings key "originals" chooses: "trash" (also "" and anything
// unknown: a file from before the setting, or a mistyped value, never loses
// an original) moves the source to the desktop's Trash; "backup" keeps it
// beside itself as the hidden ".NAME.brevalo-original"; "replace" replaces
// it for good. Where the Trash cannot take the source (a file system
// without one), the source is kept as a hidden backup instead, and the run
// says so (LastRun's "noTrash", TrashRefused).
//
// Each kept source is written to the journal (journal.h) before it is
// moved; a run's first kept source starts a new journal, so a run that
// replaced nothing leaves the previous one to undo.
//
// Thread safety: every method may be called from any thread; the journal
// is guarded by mu_.
#pragma once

#include <atomic>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "backend/localstore/local_store.h"
#include "backend/originals/journal.h"
#include "base/context.h"
#include "base/error.h"

namespace brevalo::originals {

enum class Choice { kTrash, kBackup, kReplace };
// Their names, in the order of Choice.
inline constexpr std::string_view kChoiceNames[] = {"trash", "backup",
                                                    "replace"};
Choice ParseChoice(std::string_view value);

// A source put away for its replacement, and how to put it back.
struct Kept {
  Entry entry;
  bool linked = false;  // the backup is a second link: the source is still
                        // at its path until the replacement lands
};

// What an undo did: {"restored": [paths], "failed": [{"path", "cause"}]}.
struct UndoReport {
  std::vector<std::string> restored;
  std::vector<std::pair<std::string, std::string>> failed;
  nlohmann::json ToJson() const;
};

class Keeper {
 public:
  explicit Keeper(localstore::LocalStore store);

  void SetContext(shell::ShellContext* ctx);

  // A run begins: the next source kept starts the journal anew.
  void BeginRun();

  // Before `source` is replaced: journals it, then puts it away as `choice`
  // says. nullopt for "replace" (nothing kept). When this fails the source
  // is where it was and must not be replaced: "keep the original of PATH:
  // cause".
  Result<std::optional<Kept>> PutAway(const std::string& source, Choice choice);
  // How many sources of the run the Trash refused, kept as hidden backups
  // instead.
  int64_t TrashRefused() const { return trash_refused_; }
  // The replacement failed: the source goes back to its path and leaves
  // the journal.
  Status PutBack(const Kept& kept);

  // Bound. The last run's journal: {"count": sources to restore, "backups":
  // how many of them are hidden backups, "noTrash": how many of those are
  // because the Trash refused them, "time": ms since the epoch}.
  nlohmann::json LastRun() const;
  // Bound. Restores every source the last run replaced, replacing its
  // output, and empties the journal; says which it could not restore and
  // why. Never fails.
  nlohmann::json UndoLastRun();
  UndoReport Undo();

 private:
  Status Store();  // the journal, under mu_
  Result<std::string> MakeBackup(const std::string& source, bool& linked);
  shell::ShellContext& ctx() const;

  localstore::LocalStore store_;
  std::atomic<shell::ShellContext*> ctx_{nullptr};
  std::atomic<int64_t> trash_refused_{0};
  mutable std::mutex mu_;  // guards everything below
  Journal journal_;
  bool fresh_ = false;  // the run's first kept source starts a new journal
};

}  // namespace brevalo::originals
