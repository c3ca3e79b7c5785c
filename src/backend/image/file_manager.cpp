// FileManager: intake of image files, the pending list, Clear and OpenFile.
// The conversion run is in conversion_run.cpp.

#include "backend/image/file_manager.h"

#include <fmt/format.h>

#include "backend/common/file.h"
#include "backend/common/path.h"
#include "backend/engine/libvips.h"
#include "backend/image/folder_listing.h"
#include "backend/image/memory.h"
#include "backend/image/pool.h"
#include "backend/image/rel_dir.h"

namespace brevalo::image {
FileManager::FileManager(config::Config& config, stat::Stat& stats,
                         libvips::Libvips& libvips, size_t picture_bytes)
    : config_(config),
      stats_(stats),
      libvips_(libvips),
      ctx_(&shell::NullContext()),
      pictures_(picture_bytes) {}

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
  // One settings record for the whole intake of the file.
  const std::shared_ptr<const config::App> settings = config_.Settings();
  auto file = std::make_unique<File>();
  file->context = &ctx();
  file->engine = &libvips_;
  file->keeper = keeper_.load();
  if (auto st = FileFromJSON(text, *file); !st) return st;
  // The file at the path is what is converted, never bytes the caller sent.
  std::string().swap(file->Data);
  auto failed = [&](const Error& error, std::string_view log) {
    Failed(*file, error, true, fmt::format("{}{}", log, error.text()));
    return Fail(error);
  };
  auto refused = [&](const Error& error) {
    return failed(error, fmt::format("could not take {} in: ", file->Name));
  };
  if (auto st = CheckRelDir(file->RelDir, settings->OutDir); !st) {
    return refused(st.error());
  }

  // The record keeps where the source is and what it looked like, not its
  // bytes: its worker reads it again (and checks that it did not change).
  // What it decoded it keeps within the picture budget.
  auto source = file->TakeIn();
  if (!source) return refused(source.error());
  ctx().Info("read file: " + file->Source);
  // The bytes, not the name, say what the file is.
  if (auto st = file->Identify(source->fd.get()); !st) {
    return refused(st.error());
  }
  if (settings->LibvipsCmdPath.empty()) {
    // Lossless mode writes a JPEG from its coefficients: no picture.
    PictureBudget* keep = settings->Lossless ? nullptr : &pictures_;
    if (auto st = file->CheckSource(source->fd.get(), keep); !st) {
      return failed(st.error(), "无法解码文件：");
    }
  }

  auto path = libvips_.CreateTempCopy(*settings, source->fd.get(), file->Ext);
  if (!path) return refused(path.error());
  file->TempCopy = std::move(*path);

  const std::string name = file->Name;
  {
    std::lock_guard lock(mu_);
    files_.push_back(std::move(file));
  }
  ctx().Info("added file to file manager: " + name);
  return {};
}

Status FileManager::OpenFile(const std::string& path) {
  ctx().OpenURL(config_.Settings()->OverwriteTarget ? DirPath(path) : path);
  return {};
}

void FileManager::Clear() {
  std::vector<std::unique_ptr<File>> dropped;
  {
    std::lock_guard lock(mu_);
    dropped.swap(files_);
  }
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
