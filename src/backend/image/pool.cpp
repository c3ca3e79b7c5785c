#include "backend/image/pool.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "backend/image/priority.h"

namespace brevalo::image {

struct Pool::State {
  State(size_t capacity, std::chrono::milliseconds idle_timeout)
      : capacity(capacity), idle_timeout(idle_timeout) {}

  const size_t capacity;
  const std::chrono::milliseconds idle_timeout;

  mutable std::mutex mu;            // guards everything below
  std::condition_variable work_cv;  // a task queued or the pool closed
  std::condition_variable room_cv;  // a worker became idle or the pool closed
  std::condition_variable gone_cv;  // a worker ended
  std::deque<Task> queue;  // handed over, not yet taken; never longer than idle
  size_t workers = 0;      // alive
  size_t idle = 0;         // waiting for a task
  size_t submitters = 0;   // blocked in Submit, waiting for room
  bool closed = false;
};

Pool::Pool(size_t capacity, std::chrono::milliseconds idle_timeout,
           bool background)
    : state_(
          std::make_shared<State>(capacity == 0 ? 1 : capacity, idle_timeout)),
      background_(background) {}

Pool::~Pool() {
  Close();
  std::unique_lock lock(state_->mu);
  state_->gone_cv.wait(lock, [&] { return state_->workers == 0; });
}

bool Pool::Submit(Task task) {
  State& s = *state_;
  std::unique_lock lock(s.mu);
  ++s.submitters;
  s.room_cv.wait(lock, [&] {
    return s.closed || s.queue.size() < s.idle || s.workers < s.capacity;
  });
  --s.submitters;
  if (s.closed) return false;
  if (s.queue.size() < s.idle) {
    s.queue.push_back(std::move(task));
    s.work_cv.notify_one();
    return true;
  }
  ++s.workers;
  lock.unlock();
  std::thread([state = state_, task = std::move(task),
               background = background_]() mutable {
    // A worker that keeps its priority still converts; only slower to
    // give way.
    if (background) (void)LowerThreadPriority();
    Work(std::move(state), std::move(task));
  }).detach();
  return true;
}

void Pool::Work(std::shared_ptr<State> state, Task first) {
  State& s = *state;
  Task task = std::move(first);
  for (;;) {
    task();
    task = nullptr;
    std::unique_lock lock(s.mu);
    ++s.idle;
    s.room_cv.notify_one();
    bool got = s.work_cv.wait_for(lock, s.idle_timeout,
                                  [&] { return !s.queue.empty() || s.closed; });
    --s.idle;
    if (got && !s.queue.empty()) {
      task = std::move(s.queue.front());
      s.queue.pop_front();
      continue;
    }
    // Idle for the whole timeout, or closed with nothing left to run.
    --s.workers;
    // A submitter may be waiting for room that this worker's end makes.
    s.room_cv.notify_one();
    s.gone_cv.notify_all();
    return;  // `state` keeps the mutex alive until the lock is released
  }
}

void Pool::Close() {
  State& s = *state_;
  std::lock_guard lock(s.mu);
  if (s.closed) return;
  s.closed = true;
  s.work_cv.notify_all();
  s.room_cv.notify_all();
}

bool Pool::closed() const {
  std::lock_guard lock(state_->mu);
  return state_->closed;
}

size_t Pool::workers() const {
  std::lock_guard lock(state_->mu);
  return state_->workers;
}

size_t Pool::idle_workers() const {
  std::lock_guard lock(state_->mu);
  return state_->idle;
}

size_t Pool::waiting_submitters() const {
  std::lock_guard lock(state_->mu);
  return state_->submitters;
}

}  // namespace brevalo::image
