// A worker pool of fixed capacity that runs one function per submitted task.
//
// Workers are made on demand, up to `capacity`; a worker that has been idle
// for `idle_timeout` ends. A pool made for background work lowers each
// worker's scheduling priority before its first task (priority.h). Submit hands
// a task to an idle worker or a new one, and waits while all `capacity` workers
// are busy. Close lets running and already handed-over tasks finish, ends idle
// workers, and makes every waiting and later Submit return false; closing a
// closed pool does nothing.
//
// Ownership: the pool's state is shared with its workers, so a worker never
// outlives what it touches. The destructor closes the pool and waits until
// every worker has ended.
//
// Thread safety: every method may be called from any thread at the same time.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

namespace brevalo::image {

class Pool {
 public:
  using Task = std::function<void()>;

  Pool(size_t capacity, std::chrono::milliseconds idle_timeout,
       bool background = false);
  ~Pool();
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;

  // Hands task to a worker, waiting while every worker is busy. Returns
  // false, without running task, when the pool is or becomes closed first.
  bool Submit(Task task);
  // Refuses waiting and later submissions; idempotent.
  void Close();
  bool closed() const;

  // Workers alive right now, busy or idle; and those of them waiting for a
  // task.
  size_t workers() const;
  size_t idle_workers() const;
  // Submit calls blocked right now, waiting for a worker.
  size_t waiting_submitters() const;

 private:
  struct State;
  static void Work(std::shared_ptr<State> state, Task first);

  std::shared_ptr<State> state_;
  const bool background_;
};

}  // namespace brevalo::image
