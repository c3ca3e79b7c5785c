/*
 * Maps the journal's records to JSON and keeps them in the local store under one file name. The
 * schemas tie each key to the member it fills; loading and storing pass a whole journal through
 * them, so a store writes the complete journal, not just the entry that changed.
 */
#include "backend/originals/journal.h"

#include "backend/common/json_codec.h"

namespace brevalo::json {

// The keys are the stored format: after renaming one, journals already on disk no longer fill that
// member.
template <>
struct JsonSchema<originals::Entry> {
  using R = originals::Entry;
  static constexpr std::string_view kName = "Entry";
  static constexpr auto kFields = std::make_tuple(
      JsonField<R, std::string>{"path", &R::path},
      JsonField<R, std::string>{"kept", &R::kept},
      JsonField<R, std::string>{"backup", &R::backup, kOmitEmpty},
      JsonField<R, int64_t>{"device", &R::device},
      JsonField<R, int64_t>{"inode", &R::inode},
      JsonField<R, int64_t>{"size", &R::size},
      JsonField<R, bool>{"noTrash", &R::no_trash, kOmitEmpty});
};

template <>
struct JsonSchema<originals::Journal> {
  using R = originals::Journal;
  static constexpr std::string_view kName = "Journal";
  static constexpr auto kFields = std::make_tuple(
      JsonField<R, int64_t>{"time", &R::time},
      JsonField<R, std::vector<originals::Entry>>{"entries", &R::entries});
};

}  // namespace brevalo::json

namespace brevalo::originals {

Journal LoadJournal(const localstore::LocalStore& store) {
  Journal journal;
  // A failed load leaves the default journal, time 0 and no entries.
  if (Result<std::string> text = store.Load(kJournalFile)) {
    (void)json::Decode(*text, journal);
  }
  return journal;
}

Status StoreJournal(const localstore::LocalStore& store,
                    const Journal& journal) {
  Result<std::string> text = json::Encode(journal);
  if (!text) return Fail(text.error());
  return store.Store(*text, kJournalFile);
}

}  // namespace brevalo::originals
