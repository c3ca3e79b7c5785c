/*
 * Each input becomes a slot, and the slot's index travels to the file manager inside an id and
 * comes back with the result, which is how a report finds its input. Run first settles the inputs
 * that need no conversion, then ConvertAll takes the rest in on several threads and starts one
 * conversion for them all. Results can arrive from the observer calls, from a refused intake or
 * from the closing sweep; the finished flag lets just the first of them report. PrintPlan shares
 * the Problem check but needs no Conversion object.
 */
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

// Find reverses this: index 3 gives "cli-3", and Find reads the number from the fifth character
// on. The two must change together.
std::string IdOf(size_t index) { return fmt::format("cli-{}", index); }

// The intake record, as the window's page sends it; `order` is the file's
// place on the command line.
std::string Describe(const Input& input, size_t order) {
  nlohmann::json record = {{"path", input.path}, {"preview", input.path},
                           {"ext", input.ext},   {"type", input.ext},
                           {"id", IdOf(order)},  {"name", input.name},
                           {"order", order}};
  // The key is left out, not sent empty, for a file given by itself.
  if (!input.rel_dir.empty()) record["relDir"] = input.rel_dir;
  return record.dump();
}

}  // namespace

std::string Problem(const Input& input, const config::App& settings) {
  if (!input.problem.empty()) return input.problem;
  // Without a vips path, just the built-in types can be read. The test uses the type found from
  // the file's content, while the message names the extension the user sees.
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
  // A file shorter than the buffer puts the stream in a failed state, but gcount still tells how
  // much was read. A file that cannot be opened gives 0, so SourceType receives an empty head.
  head.resize(size_t(std::max<std::streamsize>(in.gcount(), 0)));
  return image::SourceType(input.ext, head);
}

void PrintPlan(const config::Config& config, const std::vector<Input>& inputs,
               std::FILE* out) {
  std::shared_ptr<const config::App> settings = config.Settings();
  // The plan is made from the whole input list, so its indexes match those of inputs even where an
  // input is skipped below.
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
  // Ids without the prefix and indexes past the end give null, and the observer calls ignore such
  // files.
  if (!id.starts_with("cli-")) return nullptr;
  size_t index = std::strtoull(id.c_str() + 4, nullptr, 10);
  return index < slots_.size() ? &slots_[index] : nullptr;
}

int Conversion::Run(std::vector<Input> inputs) {
  std::shared_ptr<const config::App> settings = app_.config->Settings();
  // Outputs written beside their sources need no output folder. Otherwise it is made before any
  // slot exists, so a failure here ends the run with nothing reported per file.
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
    // A file that cannot be read by stat stays in the list with size 0, so it adds nothing to the
    // total and is still reported.
    if (::stat(slot.input.path.c_str(), &st) == 0) slot.size = st.st_size;
    total += slot.size;
    slots_.push_back(std::move(slot));
  }

  // The lock keeps warnings from different threads from mixing. The function holds this object's
  // address, so it is cleared before Run returns.
  context_.on_warning = [this](const std::string& message) {
    std::lock_guard lock(mu_);
    fmt::print(stderr, "brevalo-cli: {}\n", message);
  };

  report_.Start(slots_.size(), total);
  for (size_t i = 0; i < slots_.size(); ++i) {
    if (std::string why = Problem(slots_[i].input, *settings); !why.empty()) {
      // No intake thread runs yet, so the flag is set without the lock. ConvertAll passes over
      // slots finished here.
      slots_[i].finished = true;
      report_.Failed(slots_[i].input.path, slots_[i].size, why);
    } else if (i < unchanged.size() && !unchanged[i].empty()) {
      // A problem outranks being unchanged, and the list may be shorter than the inputs or empty,
      // hence the index test.
      slots_[i].finished = true;
      report_.Skipped(slots_[i].input.path, unchanged[i], slots_[i].size);
    }
  }
  image::RunObserver* before = app_.fileManager->SetObserver(this);
  ConvertAll();
  app_.fileManager->SetObserver(before);
  context_.on_warning = nullptr;
  return report_.Finish();
}

bool Conversion::Finish(Slot& slot) {
  std::lock_guard lock(mu_);
  // exchange returns the old value, so the first caller gets true and later ones false. When a
  // refusal is reported by OnFileFailed and HandleFile then also returns an error, the second
  // report is held back.
  return !std::exchange(slot.finished, true);
}

void Conversion::OnFileDone(const image::FileDone& done) {
  Slot* slot = Find(done.file.id);
  if (!slot || !Finish(*slot)) return;
  std::optional<BudgetMiss> missed;
  if (done.budget) missed = BudgetMiss{done.over_budget_size, *done.budget};
  report_.Done(slot->input.path, done.output, done.before, done.size, missed,
               done.metadata_not_kept, done.look, done.first_frame_only);
}

void Conversion::OnFileFailed(const image::FileFailed& failed) {
  Slot* slot = Find(failed.file.id);
  if (!slot || !Finish(*slot)) return;
  report_.Failed(slot->input.path, slot->size, failed.cause.text());
}

void Conversion::ConvertAll() {
  image::FileManager& manager = *app_.fileManager;
  {
    // This block's end is a barrier: destroying the vector of jthreads joins them, so every
    // HandleFile call has returned before Convert starts. The counter is declared before the
    // vector and therefore outlives the threads that use it.
    std::atomic<size_t> next{0};
    auto take_in = [&] {
      // fetch_add gives each index to one thread. Files may be taken in out of order, which is why
      // the record carries its place on the command line.
      for (size_t i; (i = next.fetch_add(1)) < slots_.size();) {
        Slot& slot = slots_[i];
        if (slot.finished) continue;
        // A refused file is reported by its failure (OnFileFailed); this
        // covers a refusal that named no file.
        if (Status s = manager.HandleFile(Describe(slot.input, i));
            !s && Finish(slot)) {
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
  // Every file handed over was reported by the run; one it did not start (a
  // stopped run) is not converted.
  for (Slot& slot : slots_) {
    if (Finish(slot)) {
      report_.Failed(slot.input.path, slot.size,
                     "the conversion did not finish");
    }
  }
}

}  // namespace brevalo::cli
