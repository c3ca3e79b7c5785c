// Fans events out to brevalo-serve's open event streams (one per page that
// listens). Each stream has its own queue of framed server-sent events; an
// event published while no stream is open is lost, as in the window.
//
// Thread safety: every method may be called from any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace brevalo::shell::serve {

// "event: NAME\ndata: JSON\n\n".
std::string FrameEvent(std::string_view name, const nlohmann::json& data);

class EventHub {
 public:
  class Stream {
   public:
    // Waits up to `timeout` for events, then up to `gather` more for the
    // events that follow the first. Returns the framed events queued so far
    // ("" on timeout), or nullopt once the hub has closed.
    std::optional<std::string> Next(
        std::chrono::milliseconds timeout,
        std::chrono::milliseconds gather = std::chrono::milliseconds(0));

   private:
    friend class EventHub;
    std::mutex mu_;
    std::condition_variable ready_;
    std::deque<std::string> queue_;  // guarded by mu_
    bool closed_ = false;            // guarded by mu_
  };

  std::shared_ptr<Stream> Open();
  void Close(const std::shared_ptr<Stream>& stream);
  void Publish(std::string_view name, const nlohmann::json& data);
  // Ends every stream, now and later.
  void Shutdown();
  size_t open_streams() const;

 private:
  mutable std::mutex mu_;
  std::set<std::shared_ptr<Stream>> streams_;  // guarded by mu_
  bool shut_down_ = false;                     // guarded by mu_
};

}  // namespace brevalo::shell::serve
