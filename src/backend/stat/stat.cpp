/*
 * Counts in atomics and writes the file after each accepted change: an adder updates its total
 * without a lock, then store() takes the mutex and encodes all three totals as they are by then.
 * Loading happens once, in the factory, before the object is shared. Runs take a separate path
 * through the history, which has its own file and lock. Failed writes go to the shell context's
 * log, not to the caller, and the totals in memory keep the change.
 */
#include "backend/stat/stat.h"

#include <chrono>
#include <limits>

#include "backend/common/json_codec.h"

namespace brevalo::json {

// Ties each total to its JSON key for Encode and Decode; GetStats spells the same keys by hand, so
// a renamed key must change in both places.
template <>
struct JsonSchema<stat::Totals> {
  using R = stat::Totals;
  static constexpr std::string_view kName = "Stat";
  static constexpr auto kFields =
      std::make_tuple(JsonField<R, int64_t>{"byteCount", &R::ByteCount},
                      JsonField<R, int64_t>{"imageCount", &R::ImageCount},
                      JsonField<R, int64_t>{"timeCount", &R::TimeCount});
};

}  // namespace brevalo::json

namespace brevalo::stat {

namespace {

constexpr char kStatsFile[] = "stats.json";

}  // namespace

// Members are initialised in the order the class declares them: local_store_ copies `store` before
// history_ moves from it. Declaring history_ first would leave local_store_ copying a moved-from
// store.
Stat::Stat(localstore::LocalStore store, bool saved)
    : local_store_(store), saved_(saved), history_(std::move(store), saved) {}

std::unique_ptr<Stat> Stat::NewStat() {
  return NewStat(localstore::LocalStore::NewLocalStore());
}

std::unique_ptr<Stat> Stat::NewStat(localstore::LocalStore store) {
  std::unique_ptr<Stat> stat(new Stat(std::move(store)));
  // Whatever does not load or decode stays 0; nothing is reported.
  if (Result<std::string> content = stat->local_store_.Load(kStatsFile)) {
    Totals loaded;
    (void)json::Decode(*content, loaded);
    stat->byte_count_ = loaded.ByteCount;
    stat->image_count_ = loaded.ImageCount;
    stat->time_count_ = loaded.TimeCount;
  }
  return stat;
}

// The false flag reaches both store() and the history, so totals still count in memory while
// neither file is written.
std::unique_ptr<Stat> Stat::NewUnsaved() {
  std::unique_ptr<Stat> stat(new Stat(localstore::LocalStore(""), false));
  return stat;
}

void Stat::SetContext(shell::ShellContext* ctx) { ctx_.store(ctx); }

shell::ShellContext& Stat::ctx() const {
  shell::ShellContext* ctx = ctx_.load();
  return ctx ? *ctx : shell::NullContext();
}

// Three separate loads: an adder running meanwhile may show in one total and not in another.
Totals Stat::totals() const {
  return Totals{byte_count_.load(), image_count_.load(), time_count_.load()};
}

nlohmann::json Stat::GetStats() const {
  Totals t = totals();
  return nlohmann::json{{"byteCount", t.ByteCount},
                        {"imageCount", t.ImageCount},
                        {"timeCount", t.TimeCount}};
}

void Stat::SetByteCount(int64_t amount) {
  if (amount <= 0) return;
  Add(byte_count_, amount);
}

void Stat::SetImageCount(int64_t amount) {
  if (amount <= 0) return;
  Add(image_count_, amount);
}

void Stat::SetTimeCount(int64_t amount) {
  // Unlike the other two adders, 0 passes and still causes a store.
  if (amount < 0) return;
  Add(time_count_, amount);
}

// `amount` must not be negative, or kMax - amount would overflow. With current at kMax - 5 and
// amount 10, the test holds and the total becomes kMax. A failed exchange reloads `current`, so
// `next` is worked out again and no other thread's addition is lost.
void Stat::Add(std::atomic<int64_t>& total, int64_t amount) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  int64_t current = total.load();
  int64_t next;
  do {
    // A loaded total may be negative; only the upper end can overflow.
    next = current > kMax - amount ? kMax : current + amount;
  } while (!total.compare_exchange_weak(current, next));
  if (Status s = store(); !s)
    ctx().Error("存储统计信息失败：" + s.error().text());
}

void Stat::AddRun(RunEntry run) {
  const int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  // Replaces any date the caller set; the same instant serves as the log's cut-off reference.
  run.Date = now;
  if (Status s = history_.Append(run, now); !s)
    ctx().Error("cannot write the run log: " + s.error().text());
}

Status Stat::store() {
  if (!saved_) return {};
  std::lock_guard lock(store_mu_);
  // The totals are read under the lock, so a store that waited cannot overwrite newer totals with
  // older ones.
  Result<std::string> text = json::Encode(totals());
  if (!text) return Fail(text.error());
  return local_store_.Store(*text, kStatsFile);
}

}  // namespace brevalo::stat
