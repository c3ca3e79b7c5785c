// The usage statistics service: three all-time totals (bytes saved, images
// converted, milliseconds spent) kept in "stats.json" and written after every
// change, and the run log (see History) beside them.
//
// Thread safety: every method may be called from any thread; the totals are
// atomics and stores are serialised, each writing the totals current at that
// moment, so the file ends holding the latest totals, whole. A total that
// would pass the largest 64-bit value stays at that value.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>

#include "backend/localstore/local_store.h"
#include "backend/stat/history.h"
#include "base/context.h"
#include "base/error.h"

namespace brevalo::stat {

// The three totals as "stats.json" holds them.
struct Totals {
  int64_t ByteCount = 0;   // byteCount
  int64_t ImageCount = 0;  // imageCount
  int64_t TimeCount = 0;   // timeCount
  friend bool operator==(const Totals&, const Totals&) = default;
};

class Stat {
 public:
  static std::unique_ptr<Stat> NewStat();
  static std::unique_ptr<Stat> NewStat(localstore::LocalStore store);
  // Totals that start at 0 and are never loaded or stored: for a run that
  // must leave "stats.json" as it is.
  static std::unique_ptr<Stat> NewUnsaved();

  // Stores the shell context (not owned; null means NullContext()).
  void SetContext(shell::ShellContext* ctx);
  void OnStartup(shell::ShellContext* ctx) { SetContext(ctx); }
  shell::ShellContext& ctx() const;
  Totals totals() const;

  // {"byteCount":…,"imageCount":…,"timeCount":…}
  nlohmann::json GetStats() const;
  // Adders, whatever the names say: each adds amount to its total. Amounts
  // of 0 or less (time: less than 0) are ignored.
  void SetByteCount(int64_t amount);
  void SetImageCount(int64_t amount);
  void SetTimeCount(int64_t amount);

  // Adds a conversion run to the run log, dated now; logs a failed write.
  // The totals are not touched.
  void AddRun(RunEntry run);
  // The run log as History::GetHistory gives it; a damaged log is empty.
  nlohmann::json GetHistory() const { return history_.GetHistory(); }

 private:
  Stat(localstore::LocalStore store, bool saved = true);
  Status store();
  // Adds amount to total (saturating) and stores; logs a failed store.
  void Add(std::atomic<int64_t>& total, int64_t amount);

  std::atomic<int64_t> byte_count_{0};
  std::atomic<int64_t> image_count_{0};
  std::atomic<int64_t> time_count_{0};
  std::atomic<shell::ShellContext*> ctx_{nullptr};
  std::mutex store_mu_;  // serialises store()
  localstore::LocalStore local_store_;
  bool saved_;  // false: store() writes nothing
  History history_;
};

}  // namespace brevalo::stat
