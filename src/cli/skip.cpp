/*
 * Decides which inputs a run may leave out by checking the stamps on their planned outputs. The
 * constructor fixes the plan, the settings fingerprint and the source identities; Done judges one
 * input against them. Unchanged then plans the remaining inputs again and gives up skips, first
 * for shared names and then for all, until the names hold.
 */
#include "cli/skip.h"

#include <map>

#include "cli/plan.h"

namespace brevalo::cli {
namespace {

using image::FileId;
using image::IdOf;

std::string NameKey(const Input& input) {
  return input.rel_dir + "/" + input.name;
}

}  // namespace

UnchangedFiles::UnchangedFiles(const config::Config& config,
                               const std::vector<Input>& inputs)
    : config_(config),
      inputs_(inputs),
      settings_(image::SettingsFingerprint(*config.Settings())),
      plan_(PlanOutputs(config, inputs)) {
  for (const Input& input : inputs_) sources_.push_back(IdOf(input.path));
}

bool UnchangedFiles::Done(size_t index) const {
  const std::optional<FileId>& source = sources_[index];
  // Without the empty test, an input that cannot be converted would pass the loop below untested,
  // and Unchanged would call back() on an empty list.
  if (!source || plan_[index].empty()) return false;
  for (const std::string& output : plan_[index]) {
    std::optional<FileId> id = IdOf(output);
    std::optional<image::Stamp> stamp = image::ReadStamp(output);
    if (!id || !stamp || stamp->settings != settings_ ||
        stamp->source != inputs_[index].path || stamp->output_id != *id) {
      return false;
    }
    // An output written over its own source is that source now.
    if (output == inputs_[index].path) continue;
    // Equal times pass; only an output older than its source is stale.
    if (stamp->source_id != *source || id->mtime_ns < source->mtime_ns) {
      return false;
    }
  }
  return true;
}

std::vector<std::string> UnchangedFiles::Unchanged() const {
  std::vector<bool> done(inputs_.size());
  for (size_t i = 0; i < inputs_.size(); ++i) done[i] = Done(i);

  // The rest must keep the names this plan gave them.
  auto names_hold = [&](const std::vector<bool>& skip) {
    std::vector<Input> rest;
    std::vector<size_t> index;
    for (size_t i = 0; i < inputs_.size(); ++i) {
      if (skip[i]) continue;
      rest.push_back(inputs_[i]);
      index.push_back(i);
    }
    // If two inputs both want x.webp, the second is planned under a numbered name; leaving out the
    // first would hand it x.webp, and the plans would differ.
    std::vector<std::vector<std::string>> plan = PlanOutputs(config_, rest);
    for (size_t j = 0; j < rest.size(); ++j) {
      if (plan[j] != plan_[index[j]]) return false;
    }
    return true;
  };
  auto outputs = [&](const std::vector<bool>& skip) {
    std::vector<std::string> main(inputs_.size());
    for (size_t i = 0; i < inputs_.size(); ++i) {
      // PlanOutputs puts the main output last, after the variants.
      if (skip[i]) main[i] = plan_[i].back();
    }
    return main;
  };
  if (std::ranges::find(done, true) == done.end() || names_hold(done)) {
    return outputs(done);
  }
  std::map<std::string, int> shared;
  for (const Input& input : inputs_) ++shared[NameKey(input)];
  for (size_t i = 0; i < inputs_.size(); ++i) {
    if (shared[NameKey(inputs_[i])] > 1) done[i] = false;
  }
  if (names_hold(done)) return outputs(done);
  return std::vector<std::string>(inputs_.size());
}

}  // namespace brevalo::cli
