#include "cli/conversion.h"

#include <fmt/format.h>
#include <glib.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "backend/common/path.h"
#include "backend/formats/registry.h"
#include "backend/image/file.h"
#include "backend/image/file_manager.h"
#include "backend/image/output_claims.h"
#include "cli/plan.h"

namespace brevalo::cli {
namespace {

// Files taken in at the same time. Intake holds no image data, so every
// file goes into one run; this only bounds the threads.
constexpr size_t kIntakeThreads = 8;

std::string IdOf(size_t index) { return fmt::format("cli-{}", index); }

// The intake record, as the window's page sends it; `order` is the file's
// place on the command line.
std::string Describe(const Input& input, size_t order) {
  nlohmann::json record = {{"path", input.path}, {"preview", input.path},
                           {"ext", input.ext},   {"type", input.ext},
                           {"id", IdOf(order)},  {"name", input.name},
                           {"order", order}};
  if (!input.rel_dir.empty()) record["relDir"] = input.rel_dir;
  return record.dump();
}

}  // namespace

std::string Problem(const Input& input, const config::App& settings) {
  if (!input.problem.empty()) return input.problem;
  if (settings.LibvipsCmdPath.empty() &&
      !formats::IsBuiltInExtension(TypeOf(input))) {
    return fmt::format(
        "invalid type: {} is read only with the vips tool "
        "(--vips PATH)",
        input.ext);
  }
  return "";
}

std::string TypeOf(const Input& input) {
  std::ifstream in(input.path, std::ios::binary);
  std::string head(formats::kSignatureBytes, '\0');
  in.read(head.data(), std::streamsize(head.size()));
  head.resize(size_t(std::max<std::streamsize>(in.gcount(), 0)));
  return image::SourceType(input.ext, head);
}

void PrintPlan(const config::Config& config, const std::vector<Input>& inputs,
               std::FILE* out) {
  std::shared_ptr<const config::App> settings = config.Settings();
  std::vector<std::vector<std::string>> plan = PlanOutputs(config, inputs);
  for (size_t i = 0; i < inputs.size(); ++i) {
    if (std::string why = Problem(inputs[i], *settings); !why.empty()) {
      fmt::print(out, "skip {}: {}\n", inputs[i].path, why);
      continue;
    }
    for (const std::string& output : plan[i]) {
      fmt::print(out, "{} -> {}\n", inputs[i].path, output);
    }
  }
}

Conversion::Conversion(App& app, CliContext& context, bool terminal, bool json)
    : app_(app), context_(context), report_(stdout, stderr, json, terminal) {}

Conversion::Slot* Conversion::Find(const std::string& id) {
  if (!id.starts_with("cli-")) return nullptr;
  size_t index = std::strtoull(id.c_str() + 4, nullptr, 10);
  return index < slots_.size() ? &slots_[index] : nullptr;
}

int Conversion::Run(std::vector<Input> inputs) {
  std::shared_ptr<const config::App> settings = app_.config->Settings();
  if (!settings->OverwriteTarget &&
      g_mkdir_with_parents(settings->OutDir.c_str(), 0777) != 0) {
    fmt::print(stderr, "brevalo-cli: cannot make the output folder {}: {}\n",
               settings->OutDir, g_strerror(errno));
    return 1;
  }
  int64_t total = 0;
  for (Input& input : inputs) {
    Slot slot;
    slot.input = std::move(input);
    struct ::stat st;
    if (::stat(slot.input.path.c_str(), &st) == 0) slot.size = st.st_size;
    total += slot.size;
    slots_.push_back(std::move(slot));
  }

  context_.on_complete = [this](const std::string& id,
                                const std::string& output, int64_t before,
                                int64_t after) {
    Slot* slot = Find(id);
    if (!slot) return;
    std::optional<BudgetMiss> missed;
    std::string not_kept;
    bool first_frame_only = false;
    {
      std::lock_guard lock(mu_);
      slot->finished = true;
      missed = slot->missed;
      not_kept = slot->metadata_not_kept;
      first_frame_only = slot->first_frame_only;
    }
    report_.Done(slot->input.path, output, before, after, missed, not_kept,
                 first_frame_only);
  };
  context_.on_first_frame_only = [this](const std::string& id) {
    std::lock_guard lock(mu_);
    if (Slot* slot = Find(id)) slot->first_frame_only = true;
  };
  context_.on_metadata_not_kept = [this](const std::string& id,
                                         const std::string& note) {
    std::lock_guard lock(mu_);
    if (Slot* slot = Find(id)) slot->metadata_not_kept = note;
  };
  context_.on_over_budget = [this](const std::string& id, int64_t size,
                                   int64_t budget) {
    std::lock_guard lock(mu_);
    if (Slot* slot = Find(id)) slot->missed = BudgetMiss{size, budget};
  };
  context_.on_failure = [this](const std::string& id,
                               const std::string& cause) {
    std::lock_guard lock(mu_);
    if (Slot* slot = Find(id)) slot->cause = cause;
  };

  context_.on_warning = [this](const std::string& message) {
    std::lock_guard lock(mu_);
    fmt::print(stderr, "brevalo-cli: {}\n", message);
  };

  report_.Start(slots_.size(), total);
  for (size_t i = 0; i < slots_.size(); ++i) {
    if (std::string why = Problem(slots_[i].input, *settings); !why.empty()) {
      slots_[i].finished = true;
      report_.Failed(slots_[i].input.path, slots_[i].size, why);
    } else if (i < unchanged.size() && !unchanged[i].empty()) {
      slots_[i].finished = true;
      report_.Skipped(slots_[i].input.path, unchanged[i], slots_[i].size);
    }
  }
  ConvertAll();
  context_.on_complete = nullptr;
  context_.on_over_budget = nullptr;
  context_.on_metadata_not_kept = nullptr;
  context_.on_first_frame_only = nullptr;
  context_.on_failure = nullptr;
  context_.on_warning = nullptr;
  return report_.Finish();
}

void Conversion::ConvertAll() {
  image::FileManager& manager = *app_.fileManager;
  {
    std::atomic<size_t> next{0};
    auto take_in = [&] {
      for (size_t i; (i = next.fetch_add(1)) < slots_.size();) {
        Slot& slot = slots_[i];
        if (slot.finished) continue;
        if (Status s = manager.HandleFile(Describe(slot.input, i)); !s) {
          {
            std::lock_guard lock(mu_);
            slot.finished = true;
          }
          report_.Failed(slot.input.path, slot.size, s.error().text());
        }
      }
    };
    std::vector<std::jthread> intake;
    for (size_t t = 0; t < std::min(kIntakeThreads, slots_.size()); ++t) {
      intake.emplace_back(take_in);
    }
  }
  (void)manager.Convert();
  // A file the run could not write has no completion; its cause came with
  // its "conversion:failed" event.
  for (Slot& slot : slots_) {
    std::string cause;
    {
      std::lock_guard lock(mu_);
      if (slot.finished) continue;
      slot.finished = true;
      cause = slot.cause.empty() ? "the conversion did not finish" : slot.cause;
    }
    report_.Failed(slot.input.path, slot.size, cause);
  }
}

}  // namespace brevalo::cli
