/*
 * Holds page calls behind a gate that opens once: the thread made by StartUp sets started_ under
 * mu_ and wakes the waiters, and CallAndWait blocks on that flag before it reads the bindings.
 * Call is CallAndWait on a detached thread. These threads keep a bare `this`, so the Bridge must
 * outlive them.
 */
#include "shell/bridge/bridge.h"

#include <fmt/format.h>

#include <cstdio>
#include <thread>
#include <utility>

namespace brevalo::shell::bridge {

Bridge::Bridge(Bindings bindings) : bindings_(std::move(bindings)) {}

void Bridge::StartUp(std::function<void()> hook) {
  std::thread([this, hook = std::move(hook)] {
    try {
      hook();
    } catch (const std::exception& e) {
      // The services stay usable without their start-up work; say why.
      fmt::print(stderr, "start-up hook failed: {}\n", e.what());
    }
    {
      std::lock_guard lock(mu_);
      started_ = true;
    }
    started_cv_.notify_all();
  }).detach();
}

void Bridge::Call(std::string name, nlohmann::json args,
                  std::function<void(CallOutcome)> done) {
  std::thread([this, name = std::move(name), args = std::move(args),
               done = std::move(done)] {
    done(CallAndWait(name, args));
  }).detach();
}

CallOutcome Bridge::CallAndWait(std::string_view name,
                                const nlohmann::json& args) {
  WaitForStartUp();
  return bindings_.Invoke(name, args);
}

bool Bridge::started() const {
  std::lock_guard lock(mu_);
  return started_;
}

void Bridge::WaitForStartUp() {
  std::unique_lock lock(mu_);
  // The predicate is tested before sleeping, so a call made after start-up passes straight through
  // and no wake-up is missed.
  started_cv_.wait(lock, [this] { return started_; });
}

}  // namespace brevalo::shell::bridge
