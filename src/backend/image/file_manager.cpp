// FileManager: intake of image files, the pending list, Clear and OpenFile.
// The conversion run is in conversion_run.cpp.

#include "backend/image/file_manager.h"

#include <fmt/format.h>

#include "backend/common/file.h"
#include "backend/common/path.h"
#include "backend/image/folder_listing.h"
#include "backend/image/memory.h"
#include "backend/image/pool.h"
#include "backend/image/rel_dir.h"
#include "backend/image/work_slots.h"
#include "backend/libvips/libvips.h"

namespace brevalo::image {
namespace {

// Decoded pictures kept between intake and conversion, so that intake's
// decoding is not done twice. What is in flight comes on top (one picture,
// its variants and the encoder's buffers per core).
constexpr size_t kPictureBudget = size_t{512} << 20;

}  // namespace

FileManager::FileManager(config::Config& config, stat::Stat& stats,
                         libvips::Libvips& libvips)
    : config_(config),
      stats_(stats),
      libvips_(libvips),
      ctx_(&shell::NullContext()),
      picture_budget_(kPictureBudget) {}

FileManager::~FileManager() {
  std::shared_ptr<Pool> pool;
  {
    std::lock_guard lock(mu_);
    pool = std::move(pool_);
  }
  pool.reset();  // waits for the workers of the last run to end
}

void FileManager::SetContext(shell::ShellContext* ctx) {
  ctx_.store(ctx != nullptr ? ctx : &shell::NullContext());
}

Status FileManager::OnStartup(shell::ShellContext* ctx) {
  SetContext(ctx);
  return {};
}

shell::ShellContext& FileManager::ctx() const { return *ctx_.load(); }

Status FileManager::HandleFile(const std::string& text) {
  auto file = std::make_unique<File>();
  file->context = &ctx();
  file->engine = &libvips_;
  if (auto st = FileFromJSON(text, *file); !st) return st;
  if (auto st = CheckRelDir(file->RelDir, config_.Settings()->OutDir); !st) {
    return st;
  }

  auto data = ReadFile(file->Preview);
  if (!data) return std::unexpected(data.error());
  ctx().Info("read file: " + file->Preview);
  file->Data = std::move(*data);
  file->Size = file->BeforeSize = int64_t(file->Data.size());

  Pending pending;
  if (config_.Settings()->LibvipsCmdPath.empty()) {
    // PNG and WebP pictures are kept for the conversion while the budget
    // lasts; a JPEG, and any file beyond the budget, is only checked here
    // and decoded again by its worker. The budget is read and charged under
    // the work slot, so it is overrun by at most the pictures of the other
    // slots, not by every file handed over at once.
    Status st;
    {
      WorkSlot slot;
      st = file->Validate(kept_picture_bytes_.load() < picture_budget_.load());
      if (st && file->Image) {
        pending.kept_bytes = file->Image->pixels.size();
        kept_picture_bytes_.fetch_add(pending.kept_bytes);
      }
    }
    if (!st) {
      ctx().Error("无法解码文件：" + st.error().text());
      return st;
    }
  }

  auto path = libvips_.CreateTempFile(file->Data, file->Ext);
  if (!path) {
    pending.file = std::move(file);
    Release(pending);
    return std::unexpected(path.error());
  }
  file->Path = std::move(*path);

  const std::string name = file->Name;
  pending.file = std::move(file);
  {
    std::lock_guard lock(mu_);
    files_.push_back(std::move(pending));
  }
  ctx().Info("added file to file manager: " + name);
  return {};
}

void FileManager::Release(Pending& pending) {
  if (pending.file) pending.file->Image.reset();
  kept_picture_bytes_.fetch_sub(pending.kept_bytes);
  pending.kept_bytes = 0;
}

Status FileManager::OpenFile(const std::string& path) {
  ctx().OpenURL(config_.Settings()->OverwriteTarget ? DirPath(path) : path);
  return {};
}

void FileManager::Clear() {
  std::vector<Pending> dropped;
  {
    std::lock_guard lock(mu_);
    dropped.swap(files_);
  }
  for (Pending& pending : dropped) Release(pending);
  dropped.clear();
  ReleaseUnusedMemory();
}

nlohmann::json FileManager::ListFolderImages(const std::string& folder) {
  FolderListing listing = ListImageFiles(folder, kFolderFileLimit);
  if (listing.total > listing.files.size()) {
    ctx().Warning(fmt::format("folder {}: {} images found, {} listed", folder,
                              listing.total, listing.files.size()));
  }
  nlohmann::json files = nullptr;
  if (!listing.files.empty()) files = listing.files;
  return {{"files", files}, {"total", listing.total}};
}

size_t FileManager::PendingCount() const {
  std::lock_guard lock(mu_);
  return files_.size();
}

void FileManager::SetBeforeHandleHookForTesting(
    std::function<void(const File&)> hook) {
  before_handle_hook_ = std::move(hook);
}

}  // namespace brevalo::image
