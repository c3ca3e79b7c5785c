// FileManager: the conversion run (Convert, Cancel, handleFile).

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <tuple>

#include "backend/common/failure_code.h"
#include "backend/common/path.h"
#include "backend/image/file_manager.h"
#include "backend/image/look_fields.h"
#include "backend/image/memory.h"
#include "backend/image/output_claims.h"
#include "backend/image/pool.h"
#include "backend/image/stamp.h"
#include "backend/image/work_slots.h"

namespace brevalo::image {
namespace {

constexpr size_t kWorkers = 100;
constexpr std::chrono::seconds kIdleTimeout{1};

// Hand-over order: files with an order number by that number, then the
// others; each group keeps the order of intake.
bool HandedOverBefore(const File* a, const File* b) {
  if (a->Order.has_value() != b->Order.has_value()) return a->Order.has_value();
  return a->Order.has_value() && *a->Order < *b->Order;
}

// The run log's name of an output's format: its extension, lower case.
std::string OutputFormatName(const std::string& path) {
  std::string ext = std::filesystem::path(path).extension().string();
  if (!ext.empty()) ext.erase(0, 1);
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  return ext.empty() ? "other" : ext;
}

}  // namespace

// State of one run, shared by Convert and the run's workers.
struct FileManager::Run {
  std::mutex mu;  // guards everything below
  std::condition_variable done_cv;
  int64_t waiting = 0;  // handed over and not finished
  int64_t handled = 0;
  int64_t savings = 0;
  std::vector<Error> errors;
  // The converted files by output extension, for the run log.
  std::map<std::string, stat::FormatRun> formats;
  // The run's output paths; a file's turn is its place among the records
  // converted, in hand-over order.
  std::unique_ptr<OutputClaims> claims;
};

std::vector<Error> FileManager::Convert() {
  // A run starts only when the previous one has ended, and takes only the
  // records pending at that moment: later ones wait for the next run.
  std::lock_guard run_lock(run_mu_);
  const auto start = std::chrono::steady_clock::now();

  auto pool = std::make_shared<Pool>(kWorkers, kIdleTimeout,
                                     background_workers_.load());
  std::shared_ptr<Pool> previous;
  std::vector<std::unique_ptr<File>> taken;
  {
    std::lock_guard lock(mu_);
    previous = std::exchange(pool_, pool);
    taken.swap(files_);
  }
  previous.reset();  // the previous run's workers are done; let them go
  dates_failure_logged_ = false;
  stamp_failure_logged_ = false;
  if (originals::Keeper* keeper = keeper_.load()) keeper->BeginRun();

  std::vector<File*> order;
  for (const auto& file : taken) {
    if (!file->IsConverted) order.push_back(file.get());
  }
  std::stable_sort(order.begin(), order.end(), HandedOverBefore);
  std::vector<std::string> sources;
  for (const File* file : order) sources.push_back(file->Source);
  auto run = std::make_shared<Run>();
  run->claims = std::make_unique<OutputClaims>(sources);
  for (size_t turn = 0; turn < order.size(); ++turn) {
    {
      std::lock_guard lock(run->mu);
      ++run->waiting;
    }
    File& file = *order[turn];
    file.WorkTicket = TakeWorkTicket();
    const bool accepted = pool->Submit(
        [this, run, &file, turn] { ConvertOne(*run, file, turn); });
    if (!accepted) {
      run->claims->End(turn);
      if (RunObserver* observer = observer_.load()) {
        observer->OnFileSkipped({{file.ID, file.Name, file.Source}});
      }
      std::lock_guard lock(run->mu);
      --run->waiting;
      continue;
    }
    ctx().Info("文件转换 start");
  }

  std::unique_lock lock(run->mu);
  run->done_cv.wait(lock, [&] { return run->waiting == 0; });
  const int64_t handled = run->handled;
  const int64_t savings = run->savings;
  std::vector<Error> errors = std::move(run->errors);
  stat::RunEntry logged{.Formats = std::move(run->formats)};
  lock.unlock();

  // Temporary files that an interrupted earlier write (a crash, kill -9)
  // left in the folders this run wrote to.
  std::set<std::string> folders;
  for (const auto& file : taken) {
    if (file->IsConverted) folders.insert(DirPath(file->ConvertedFile));
  }
  for (const std::string& folder : folders) RemoveStaleTemporaries(folder);

  const int64_t elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::steady_clock::now() - start)
                              .count();
  stats_.SetImageCount(handled);
  stats_.SetByteCount(savings);
  stats_.SetTimeCount(elapsed);
  stats_.AddRun(std::move(logged));
  const int64_t sizes = int64_t(config_.Settings()->Sizes.size());
  if (RunObserver* observer = observer_.load()) {
    observer->OnRunDone({.count = handled,
                         .resizes = handled * sizes,
                         .savings = savings,
                         .time = elapsed});
  }

  pool->Close();
  taken.clear();
  ReleaseUnusedMemory();
  return errors;
}

void FileManager::ConvertOne(Run& run, File& file, size_t turn) {
  std::vector<Error> errors;
  int64_t savings = 0;
  try {
    std::tie(errors, savings) = handleFile(file, *run.claims, turn);
  } catch (const std::exception& e) {
    errors.push_back(RunFailed(file, Error(e.what())));
  } catch (...) {
    errors.push_back(RunFailed(file, Error("unknown failure")));
  }
  // Later files never wait for a file that ended before naming its outputs.
  run.claims->End(turn);
  // The record is done: whatever it read or decoded is not needed any more.
  file.Image.reset();
  file.ImageCharge.Release();
  std::string().swap(file.Data);  // not `= {}`: that keeps the buffer
  // Holes between pictures of different sizes would otherwise add up over
  // a long batch.
  ReleaseUnusedMemoryAbove(kKeptMemoryBudget);
  {
    std::lock_guard lock(run.mu);
    const size_t errors_before = run.errors.size();
    std::move(errors.begin(), errors.end(), std::back_inserter(run.errors));
    run.savings += savings;
    if (errors_before == run.errors.size() && file.IsConverted) {
      stat::FormatRun& f = run.formats[OutputFormatName(file.ConvertedFile)];
      ++f.Files;
      f.Before += file.Size;
      f.After += file.Size - savings;
    }
    ++run.handled;
    --run.waiting;
    run.done_cv.notify_all();
  }
  ctx().Info("文件转换 end");
}

std::pair<std::vector<Error>, int64_t> FileManager::handleFile(
    File& file, OutputClaims& claims, size_t turn) {
  // However handling ends, the temporary copy goes.
  struct RemoveTempCopy {
    File& file;
    shell::ShellContext& ctx;
    ~RemoveTempCopy() {
      if (file.TempCopy.empty()) return;
      if (unlink(file.TempCopy.c_str()) != 0) {
        ctx.Error("无法删除临时文件 remove:" +
                  Error::FromErrno("remove " + file.TempCopy, errno).text());
      }
      ctx.Info("删除临时文件: " + file.TempCopy);
    }
  } remove_temp_copy{file, ctx()};

  // The file follows this one record from start to end; settings changed
  // meanwhile apply to files that start later.
  const std::shared_ptr<const config::App> settings = config_.Settings();
  if (before_handle_hook_) before_handle_hook_(file);

  // The outputs are named in the file's turn. The restore rule's target is
  // claimed with them, so that it never lands on another file's output.
  auto claim = [&](OutputPlan& plan) {
    claims.Begin(turn);
    for (std::string& path : plan.variants) path = claims.Claim(turn, path);
    if (plan.main) {
      const std::string named = *plan.main;
      *plan.main = claims.Claim(turn, named);
      // Without a prefix or suffix the plain name is the main output.
      if (plan.plain) {
        *plan.plain =
            *plan.plain == named ? *plan.main : claims.Claim(turn, *plan.plain);
      }
    }
    claims.End(turn);
  };

  if (auto st = file.Write(*settings, claim); !st) {
    return {{RunFailed(file, st.error())}, 0};
  }
  ctx().Info("文件转换成功：" + file.Name);

  int64_t size = 0;
  if (auto n = file.GetConvertedSize(); n) {
    size = *n;
  } else {
    ctx().Error(fmt::format("无法读取转换后文件大小：{}", n.error().text()));
  }

  // A larger output of another extension stays (Write applied the
  // keep-the-source rule to one of the same extension).
  if (file.Size < size && !file.Restored) {
    ctx().Error("转换后文件大于原始文件：" + file.Name);
  }

  // Outputs without the source's dates are said once a run.
  if (!file.DatesFailure.empty() && !dates_failure_logged_.exchange(true)) {
    ctx().Warning("the source's file times could not be kept: " +
                  file.DatesFailure);
  }

  StampOutputs(file, settings);

  int64_t savings = 0;
  if (auto s = file.GetSavings(); s) {
    savings = *s;
  } else {
    ctx().Error(fmt::format("无法获取文件转换节省空间：{}", s.error().text()));
  }
  if (RunObserver* observer = observer_.load()) {
    FileDone done{.file = {file.ID, file.Name, file.Source},
                  .output = file.ConvertedFile,
                  .size = file.Restored ? file.BeforeSize : size,
                  .before = file.BeforeSize,
                  .savings = savings,
                  .budget = file.OverBudget
                                ? std::optional<int64_t>(settings->MaxBytes)
                                : std::nullopt,
                  .over_budget_size = file.OverBudget ? file.OverBudgetSize : 0,
                  .metadata_not_kept = file.MetadataNotKept,
                  .first_frame_only = file.FirstFrameOnly};
    std::replace(done.output.begin(), done.output.end(), '\\', '/');
    AddLookFields(file, done.look);
    observer->OnFileDone(done);
  }
  return {{}, savings};
}

void FileManager::StampOutputs(
    const File& file, const std::shared_ptr<const config::App>& settings) {
  Stamp stamp;
  {
    std::lock_guard lock(fingerprint_mu_);
    if (fingerprinted_ != settings) {
      fingerprint_ = SettingsFingerprint(*settings);
      fingerprinted_ = settings;
    }
    stamp.settings = fingerprint_;
  }
  stamp.source = CleanPath(file.Source);
  stamp.source_id = {file.Size, file.ModTime};
  for (const std::string& output : file.Outputs) {
    if (Status s = WriteStamp(output, stamp);
        !s && !stamp_failure_logged_.exchange(true)) {
      ctx().Warning("outputs left without their stamp: " + s.error().text());
    }
  }
}

void FileManager::Failed(const File& file, const Error& cause, bool at_intake,
                         const std::string& log) {
  ctx().Error(log);
  if (RunObserver* observer = observer_.load()) {
    observer->OnFileFailed({.file = {file.ID, file.Name, file.Source},
                            .cause = cause,
                            .code = std::string(FailureCode(cause)),
                            .at_intake = at_intake});
  }
}

Error FileManager::RunFailed(const File& file, const Error& cause) {
  Failed(file, cause, false,
         fmt::format("文件转换失败 1：{}，{}", file.ID, cause.text()));
  return Error(fmt::format("文件转换失败 3：{}", file.Name));
}

void FileManager::Cancel() {
  try {
    std::shared_ptr<Pool> pool;
    {
      std::lock_guard lock(mu_);
      pool = pool_;
    }
    if (pool) pool->Close();
  } catch (const std::exception& e) {
    std::fputs(fmt::format("Recovered from panic: {}\n", e.what()).c_str(),
               stdout);
    std::fflush(stdout);
  }
}

}  // namespace brevalo::image
