// The call bridge: runs page calls of bound operations, each on a thread of
// its own, and holds them back until the start-up hook has finished.
//
// Both shells (the desktop window and brevalo-serve) drive one Bridge: they
// hand it the start-up hook once, when their page view begins to load, and
// pass every page call to Call with a completion that carries the outcome
// back to the page.
//
// Thread safety: every method may be called from any thread. The bindings are
// read-only after construction.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

#include "shell/bridge/bindings.h"
#include "shell/bridge/outcome.h"

namespace brevalo::shell::bridge {

class Bridge {
 public:
  explicit Bridge(Bindings bindings);
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  // Runs `hook` on a thread of its own and opens the gate for page calls when
  // it returns (also when it throws: the exception is reported on stderr). Call
  // it once; calls made before it wait.
  void StartUp(std::function<void()> hook);

  // Runs the named operation on a new thread once start-up has finished, then
  // calls `done` with the outcome on that same thread.
  void Call(std::string name, nlohmann::json args,
            std::function<void(CallOutcome)> done);

  // Waits for start-up, then runs the operation on the calling thread.
  CallOutcome CallAndWait(std::string_view name, const nlohmann::json& args);

  bool started() const;
  const Bindings& bindings() const { return bindings_; }

 private:
  void WaitForStartUp();

  const Bindings bindings_;
  mutable std::mutex mu_;
  std::condition_variable started_cv_;
  bool started_ = false;  // guarded by mu_
};

}  // namespace brevalo::shell::bridge
