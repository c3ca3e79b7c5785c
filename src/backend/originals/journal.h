// The undo journal: the sources the last run replaced and where each one
// was put, kept as "undo.json" in the configuration folder so an undo works
// after a restart or a crash. Every change is stored whole and atomically
// (LocalStore) before the file it describes is moved.
//
// Thread safety: plain records and free functions.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "backend/localstore/local_store.h"
#include "base/error.h"

namespace brevalo::originals {

// One replaced source.
struct Entry {
  std::string path;    // where the source was and its replacement is
  std::string kept;    // "trash" or "backup"
  std::string backup;  // the hidden copy beside it ("backup" only)
  int64_t device = 0;  // the source's device and inode number: how it is
  int64_t inode = 0;   // recognised in the Trash, or still in place
  int64_t size = 0;
  bool no_trash = false;  // a backup because the Trash refused the source
  friend bool operator==(const Entry&, const Entry&) = default;
};

struct Journal {
  int64_t time = 0;  // when the run began, ms since the epoch
  std::vector<Entry> entries;
  friend bool operator==(const Journal&, const Journal&) = default;
};

inline constexpr char kJournalFile[] = "undo.json";

// The stored journal; an empty one when there is none or it does not
// decode (what decodes of a damaged file is kept).
Journal LoadJournal(const localstore::LocalStore& store);
Status StoreJournal(const localstore::LocalStore& store,
                    const Journal& journal);

}  // namespace brevalo::originals
