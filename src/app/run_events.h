// The pages' side of the file manager's reports (image/run_observer.h):
// each becomes one event through the shell context. FileDone is
// "conversion:complete" {"id", "path", "size", "beforeSize"} (with
// "overBudget", "budget" and "overBudgetSize" when the size budget was
// missed, and "metadataNotKept" when the format lost some), FileFailed
// "conversion:failed" {"id", "name", "cause", "code"}, RunDone
// "conversion:stat" {"count", "resizes", "savings", "time"}. A skipped file
// has no event: its row stays as it was.
//
// Thread safety: reports may come from any thread; SetContext may be called
// at any time.
#pragma once

#include <atomic>

#include "backend/image/run_observer.h"
#include "base/context.h"

namespace brevalo {

class RunEvents final : public image::RunObserver {
 public:
  void SetContext(shell::ShellContext* ctx) {
    ctx_.store(ctx != nullptr ? ctx : &shell::NullContext());
  }

  void OnFileDone(const image::FileDone& done) override;
  void OnFileFailed(const image::FileFailed& failed) override;
  void OnFileSkipped(const image::FileSkipped&) override {}
  void OnRunDone(const image::RunDone& run) override;

 private:
  std::atomic<shell::ShellContext*> ctx_{&shell::NullContext()};
};

}  // namespace brevalo
