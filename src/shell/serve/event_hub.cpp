/*
 * Passes published events to the open streams as server-sent-event text. Publish frames an event
 * once and appends a copy to each stream's queue; the stream's reader blocks in Next and takes the
 * whole queue as one string. Publish and Shutdown lock the hub first and then a stream, while Next
 * locks only its stream, so they cannot deadlock.
 */
#include "shell/serve/event_hub.h"

#include <fmt/format.h>

#include "shell/bridge/outcome.h"

namespace brevalo::shell::serve {

std::string FrameEvent(std::string_view name, const nlohmann::json& data) {
  // A line break in the name would end the field early.
  std::string clean(name);
  for (char& c : clean) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return fmt::format("event: {}\ndata: {}\n\n", clean, bridge::DumpJson(data));
}

std::optional<std::string> EventHub::Stream::Next(
    std::chrono::milliseconds timeout, std::chrono::milliseconds gather) {
  std::unique_lock lock(mu_);
  ready_.wait_for(lock, timeout, [this] { return closed_ || !queue_.empty(); });
  if (!closed_ && !queue_.empty() && gather > std::chrono::milliseconds(0)) {
    // Events that come close together go out in one write.
    ready_.wait_for(lock, gather, [this] { return closed_; });
  }
  // Closing wins over queued frames: whatever is still in the queue is dropped.
  if (closed_) return std::nullopt;
  std::string frames;
  while (!queue_.empty()) {
    frames += queue_.front();
    queue_.pop_front();
  }
  return frames;
}

std::shared_ptr<EventHub::Stream> EventHub::Open() {
  auto stream = std::make_shared<Stream>();
  std::lock_guard lock(mu_);
  if (shut_down_) {
    // The stream is not shared yet, so closed_ needs no stream lock; its first Next returns
    // nullopt at once.
    stream->closed_ = true;
  } else {
    streams_.insert(stream);
  }
  return stream;
}

void EventHub::Close(const std::shared_ptr<Stream>& stream) {
  std::lock_guard lock(mu_);
  streams_.erase(stream);
}

void EventHub::Publish(std::string_view name, const nlohmann::json& data) {
  std::string frame = FrameEvent(name, data);
  std::lock_guard lock(mu_);
  for (const auto& stream : streams_) {
    bool first;
    {
      std::lock_guard stream_lock(stream->mu_);
      // Next takes the whole queue, so finding it empty means the reader may be asleep and needs
      // waking.
      first = stream->queue_.empty();
      stream->queue_.push_back(frame);
    }
    // Only the first event wakes the stream; later ones join its write.
    if (first) stream->ready_.notify_one();
  }
}

void EventHub::Shutdown() {
  std::lock_guard lock(mu_);
  shut_down_ = true;
  for (const auto& stream : streams_) {
    {
      std::lock_guard stream_lock(stream->mu_);
      stream->closed_ = true;
    }
    stream->ready_.notify_all();
  }
  streams_.clear();
}

size_t EventHub::open_streams() const {
  std::lock_guard lock(mu_);
  return streams_.size();
}

}  // namespace brevalo::shell::serve
