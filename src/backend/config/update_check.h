// The update check: one GET of the update service's version document,
// answered as text for the pages to read.
//
// Ownership: the shell context is not owned (see base/context.h).
//
// Thread safety: every method may be called from any thread at the same time;
// each check is a request of its own.
#pragma once

#include <atomic>
#include <chrono>
#include <string>

#include "base/context.h"

namespace brevalo::config {

class UpdateCheck {
 public:
  // How long CheckVersion waits to connect, and for the whole answer; a
  // check that runs out of either is answered as an unreachable service.
  struct Limits {
    std::chrono::milliseconds connect{std::chrono::seconds(10)};
    std::chrono::milliseconds total{std::chrono::seconds(30)};
  };

  UpdateCheck() = default;
  // Tests shorten the limits.
  explicit UpdateCheck(Limits limits) : limits_(limits) {}

  // Stores the shell context (not owned; null means NullContext()).
  void SetContext(shell::ShellContext* ctx) { ctx_.store(ctx); }

  // Bound operation (as "config.Config.CheckVersion"): the body of
  // BaseURL() + "/brevalo/version" as it came, whatever the status; ""
  // when no answer came (logged as "failed to check version: ...").
  std::string CheckVersion();

  // The update service's base address: $BREVALO_UPDATE_URL when set, else
  // the address the program was built with.
  static std::string BaseURL();

 private:
  shell::ShellContext& ctx() const;

  Limits limits_;
  std::atomic<shell::ShellContext*> ctx_{nullptr};
};

}  // namespace brevalo::config
