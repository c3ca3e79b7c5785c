// Scripts bound for the page, gathered so that a burst of them (a run's
// completion events, the answers to a hand-over of thousands of calls)
// reaches the page in a few evaluations instead of one each: every
// evaluation is a task of its own in the web process, and thousands of them
// at once keep the page from drawing for hundreds of milliseconds.
//
// The owner schedules a flush when Add says so, and at each flush evaluates
// what Take gives, scheduling the next flush while Take says more remain.
// Scripts keep their order across flushes.
//
// Thread safety: every method may be called from any thread.
#pragma once

#include <cstddef>
#include <deque>
#include <mutex>
#include <string>

namespace brevalo::shell::gtk {

class ScriptBatch {
 public:
  // Queues `script`. Returns true when no flush is scheduled: the caller
  // must schedule one.
  bool Add(std::string script);

  struct Taken {
    // Up to the asked number of the oldest scripts as one script that runs
    // each in turn, also when an earlier one throws (the error goes to the
    // page's console). Empty when none was queued.
    std::string script;
    // Scripts remain: the flush stays scheduled, and the caller must flush
    // again. When false, the next Add asks for a new flush.
    bool more = false;
  };
  Taken Take(size_t max_scripts);

 private:
  std::mutex mu_;  // guards everything below
  std::deque<std::string> queue_;
  bool scheduled_ = false;
};

}  // namespace brevalo::shell::gtk
