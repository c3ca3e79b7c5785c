/*
 * Turns each report about a file or a finished run into a JSON object and emits it straight away,
 * on the thread that reported it. Nothing is queued or kept between reports; the only shared state
 * is the context pointer, read afresh for each event.
 */
#include "app/run_events.h"

#include <nlohmann/json.hpp>

namespace brevalo {

void RunEvents::OnFileDone(const image::FileDone& done) {
  nlohmann::json complete = {{"beforeSize", done.before},
                             {"id", done.file.id},
                             {"path", done.output},
                             {"size", done.size}};
  if (done.budget) {
    // The budget and the largest output that missed it, for the warning.
    complete["overBudget"] = true;
    complete["budget"] = *done.budget;
    complete["overBudgetSize"] = done.over_budget_size;
  }
  if (!done.metadata_not_kept.empty()) {
    complete["metadataNotKept"] = done.metadata_not_kept;
  }
  if (done.first_frame_only) complete["firstFrameOnly"] = true;
  // Merged last, so a key in look that is also set above replaces the earlier value.
  complete.update(done.look);
  // Needs no null test, because SetContext stores the null context in place of a null pointer.
  ctx_.load()->Emit("conversion:complete", complete);
}

void RunEvents::OnFileFailed(const image::FileFailed& failed) {
  ctx_.load()->Emit("conversion:failed", {{"cause", failed.cause.text()},
                                          {"code", failed.code},
                                          {"id", failed.file.id},
                                          {"name", failed.file.name}});
}

void RunEvents::OnRunDone(const image::RunDone& run) {
  ctx_.load()->Emit("conversion:stat", {{"count", run.count},
                                        {"resizes", run.resizes},
                                        {"savings", run.savings},
                                        {"time", run.time}});
}

}  // namespace brevalo
