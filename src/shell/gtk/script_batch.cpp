/*
 * Queues scripts under a lock and joins them in batches, with one flag making sure a single flush
 * is pending at a time.
 */
#include "shell/gtk/script_batch.h"

#include <utility>

namespace brevalo::shell::gtk {

bool ScriptBatch::Add(std::string script) {
  std::lock_guard lock(mu_);
  queue_.push_back(std::move(script));
  if (scheduled_) return false;
  scheduled_ = true;
  return true;
}

ScriptBatch::Taken ScriptBatch::Take(size_t max_scripts) {
  std::lock_guard lock(mu_);
  Taken taken;
  for (size_t n = 0; n < max_scripts && !queue_.empty(); ++n) {
    // The line break ends a script's trailing line comment, if any.
    taken.script += "try{";
    taken.script += queue_.front();
    taken.script += "\n}catch(e){console.error(e)}\n";
    queue_.pop_front();
  }
  taken.more = !queue_.empty();
  // Five queued scripts taken two at a time give more = true, true, false; the last clears the
  // flag.
  scheduled_ = taken.more;
  return taken;
}

}  // namespace brevalo::shell::gtk
