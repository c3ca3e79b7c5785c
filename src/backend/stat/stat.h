// The usage statistics service: three all-time totals (bytes saved, images
// converted, milliseconds spent) kept in "stats.json" and written after every
// change.
//
// Thread safety: every method may be called from any thread; the totals are
// atomics and stores are serialised.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>

#include "backend/common/error.h"
#include "backend/localstore/local_store.h"
#include "shell/context.h"

namespace brevalo::stat {

class Stat {
 public:
  static std::unique_ptr<Stat> NewStat();
  static std::unique_ptr<Stat> NewStat(localstore::LocalStore store);

  void SetContext(shell::ShellContext* ctx);

  // {"byteCount":…,"imageCount":…,"timeCount":…}
  nlohmann::json GetStats() const;
  // Adders: amounts of 0 or less (time: less than 0) are ignored.
  void SetByteCount(int64_t amount);
  void SetImageCount(int64_t amount);
  void SetTimeCount(int64_t amount);

 private:
  explicit Stat(localstore::LocalStore store);
  Status store();

  std::atomic<int64_t> byte_count_{0};
  std::atomic<int64_t> image_count_{0};
  std::atomic<int64_t> time_count_{0};
  std::atomic<shell::ShellContext*> ctx_;
  std::mutex store_mu_;  // serialises store()
  localstore::LocalStore local_store_;
};

}  // namespace brevalo::stat
