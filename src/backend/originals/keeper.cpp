/*
 * Puts sources away before they are replaced and brings them back, either one at a time when a
 * replacement fails or all together in an undo. BeginRun only raises a flag; the first PutAway
 * that keeps something starts the new journal, and PutBack takes single entries out again. Undo
 * and LastRun work from the stored journal instead of the one in memory, so they also serve after
 * a restart. A source is recognised by its device and inode, which a rename within one file system
 * preserves.
 */
#include "backend/originals/keeper.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "backend/common/path.h"
#include "backend/originals/trash.h"

namespace brevalo::originals {
namespace {

constexpr int kBackupNames = 1000;

// The backup stays in the source's folder, so linking or renaming to it does not cross into
// another folder. "/a/b.png" gives ".b.png.brevalo-original" in "/a" for n = 1 and
// ".b.png.brevalo-original-2" for n = 2.
std::string BackupName(const std::string& source, int n) {
  const size_t slash = source.rfind('/');
  const std::string folder =
      slash == std::string::npos ? "." : source.substr(0, slash);
  const std::string base =
      slash == std::string::npos ? source : source.substr(slash + 1);
  return JoinPath({folder, fmt::format(".{}.brevalo-original{}", base,
                                       n == 1 ? "" : fmt::format("-{}", n))});
}

// The journal holds the ids as signed numbers; the cast back to unsigned restores the same bits. A
// path without an id counts as no match.
bool Matches(const std::string& path, const Entry& entry) {
  auto id = IdOf(path);
  return id && *id == FileId{uint64_t(entry.device), uint64_t(entry.inode)};
}

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Puts one journalled source back at its path.
Status Restore(const Entry& entry) {
  const FileId id{uint64_t(entry.device), uint64_t(entry.inode)};
  if (entry.kept == "backup") {
    // The identity check keeps a different file that now has the backup's name from being moved
    // over the output. The rename then replaces whatever stands at the path in one step.
    if (Matches(entry.backup, entry)) {
      if (rename(entry.backup.c_str(), entry.path.c_str()) != 0) {
        return Fail(Error::FromErrno(
            "move " + entry.backup + " back to " + entry.path, errno));
      }
      return {};
    }
  } else if (auto trashed = FindInTrash(entry.path, id)) {
    return RestoreFromTrash(*trashed, entry.path);
  }
  // Journalled, then interrupted before it was moved.
  if (Matches(entry.path, entry)) return {};
  return Fail(entry.kept == "backup"
                  ? "the backup " + entry.backup + " is missing"
                  : std::string("it is not in the Trash"));
}

}  // namespace

Choice ParseChoice(std::string_view value) {
  // The index is cast straight to Choice, so kChoiceNames and the enum must keep the same order.
  for (size_t i = 0; i < std::size(kChoiceNames); ++i) {
    if (kChoiceNames[i] == value) return Choice(i);
  }
  return Choice::kTrash;
}

nlohmann::json UndoReport::ToJson() const {
  // Made an array up front, so that no failures are written as [] and not as null.
  nlohmann::json failures = nlohmann::json::array();
  for (const auto& [path, cause] : failed) {
    failures.push_back({{"cause", cause}, {"path", path}});
  }
  return {{"failed", failures}, {"restored", restored}};
}

Keeper::Keeper(localstore::LocalStore store) : store_(std::move(store)) {}

void Keeper::SetContext(shell::ShellContext* ctx) { ctx_.store(ctx); }

shell::ShellContext& Keeper::ctx() const {
  shell::ShellContext* ctx = ctx_.load();
  // Before SetContext is called, messages go to the null context. The pointer is not owned.
  return ctx ? *ctx : shell::NullContext();
}

void Keeper::BeginRun() {
  std::lock_guard lock(mu_);
  fresh_ = true;
  trash_refused_ = 0;
}

Status Keeper::Store() { return StoreJournal(store_, journal_); }

// Tries up to 1000 names. Both link and renameat2 with RENAME_NOREPLACE refuse an existing name,
// so no earlier backup is overwritten, even if one appears between two attempts. While linked,
// both names share one inode: the replacement must arrive as a new file, since writing into the
// source would change the backup too.
Result<std::string> Keeper::MakeBackup(const std::string& source,
                                       bool& linked) {
  for (int n = 1; n <= kBackupNames; ++n) {
    const std::string backup = BackupName(source, n);
    // A second link keeps the source in place until its replacement lands.
    if (link(source.c_str(), backup.c_str()) == 0) {
      linked = true;
      return backup;
    }
    if (errno == EEXIST) continue;
    // A file system without links: the source moves.
    if (renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, backup.c_str(),
                  RENAME_NOREPLACE) == 0) {
      linked = false;
      return backup;
    }
    if (errno == EEXIST) continue;
    return Fail(Error::FromErrno("back up " + source, errno));
  }
  return Fail("back up " + source + ": every backup name is taken");
}

Result<std::optional<Kept>> Keeper::PutAway(const std::string& source,
                                            Choice choice) {
  if (choice == Choice::kReplace) return std::nullopt;
  auto fail = [&](const Error& cause) {
    return Fail(cause.Wrap("keep the original of " + source));
  };
  struct stat st;
  if (lstat(source.c_str(), &st) != 0) {
    return fail(Error::FromErrno("stat " + source, errno));
  }
  Kept kept;
  kept.entry = {source,
                choice == Choice::kTrash ? "trash" : "backup",
                "",
                int64_t(st.st_dev),
                int64_t(st.st_ino),
                int64_t(st.st_size)};
  std::unique_lock lock(mu_);
  // Needs BeginRun beforehand: without it the entry joins the journal in memory, whose time may
  // still be 0.
  if (fresh_) {
    journal_ = Journal{NowMs(), {}};
    fresh_ = false;
  }
  // Keeps one entry per path: a later record for the same source replaces the earlier one, as when
  // the Trash refuses it and "trash" becomes "backup".
  auto record = [&](const Entry& entry) -> Status {
    std::erase_if(journal_.entries,
                  [&](const Entry& e) { return e.path == entry.path; });
    journal_.entries.push_back(entry);
    return Store();
  };
  if (kept.entry.kept == "trash") {
    if (auto st = record(kept.entry); !st) return fail(st.error());
    // The move to the Trash runs unlocked so other threads can journal meanwhile; the lock is
    // taken again before journal_ is next touched.
    lock.unlock();
    Status trashed = MoveToTrash(source);
    if (trashed) return kept;
    // No Trash here: a hidden backup beside the source instead.
    ctx().Warning(trashed.error().text() + "; kept beside it instead");
    kept.entry.kept = "backup";
    kept.entry.no_trash = true;
    ++trash_refused_;
    lock.lock();
  }
  // The name is taken before it is journalled, so a crash leaves a backup
  // the journal may not know of, never a journal naming a stranger's file.
  auto backup = MakeBackup(source, kept.linked);
  if (!backup) {
    // After a refusal by the Trash, the entry recorded for it is still there and has to go, as
    // nothing was moved.
    std::erase_if(journal_.entries,
                  [&](const Entry& e) { return e.path == source; });
    (void)Store();
    return fail(backup.error());
  }
  kept.entry.backup = *backup;
  if (auto st = record(kept.entry); !st) {
    // Without a journal entry an undo could not find the backup, so it is taken back: a link is
    // just removed, a moved source is renamed to its path.
    if (kept.linked) {
      unlink(backup->c_str());
    } else {
      rename(backup->c_str(), source.c_str());
    }
    return fail(st.error());
  }
  return kept;
}

Status Keeper::PutBack(const Kept& kept) {
  Status back;
  // Valid only while the replacement has not landed; after that, the backup would be the source's
  // last name.
  if (kept.linked) {
    unlink(kept.entry.backup.c_str());  // the source never moved
  } else {
    back = Restore(kept.entry);
  }
  std::lock_guard lock(mu_);
  std::erase_if(journal_.entries,
                [&](const Entry& e) { return e.path == kept.entry.path; });
  (void)Store();
  return back;
}

nlohmann::json Keeper::LastRun() const {
  const Journal journal = LoadJournal(store_);
  int64_t backups = 0;
  int64_t no_trash = 0;
  for (const Entry& entry : journal.entries) {
    // The bools add as 0 or 1. One source in the Trash, one chosen backup and one refused by the
    // Trash give count 3, backups 2 and noTrash 1.
    backups += entry.kept == "backup";
    no_trash += entry.no_trash;
  }
  return {{"backups", backups},
          {"count", journal.entries.size()},
          {"noTrash", no_trash},
          {"time", journal.time}};
}

UndoReport Keeper::Undo() {
  // Held throughout, so no PutAway can journal a source between the load and the emptying below.
  std::lock_guard lock(mu_);
  const Journal journal = LoadJournal(store_);
  UndoReport report;
  for (const Entry& entry : journal.entries) {
    if (Status st = Restore(entry)) {
      report.restored.push_back(entry.path);
    } else {
      ctx().Error("undo: " + entry.path + ": " + st.error().text());
      report.failed.emplace_back(entry.path, st.error().text());
    }
  }
  journal_ = Journal{};
  // A source kept after the undo then starts a journal with its own time.
  fresh_ = true;
  if (Status st = Store(); !st) ctx().Error("undo: " + st.error().text());
  return report;
}

nlohmann::json Keeper::UndoLastRun() { return Undo().ToJson(); }

}  // namespace brevalo::originals
