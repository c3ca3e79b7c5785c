// Files a browser sends to brevalo-serve, and the outputs it may fetch back.
//
// A browser gives a page a file's content, never its path: each upload is
// streamed into a private staging folder ("brevalo-uploads-XXXXXX" in the
// system's temporary folder, mode 0700, removed with everything in it by
// RemoveFolder or when the object goes), one sub-folder per upload so that
// files of the same name never meet, under its sanitised name (SanitiseName). A
// file larger than the limit per file, or one that would take the staged bytes
// past the limit in all, is refused and nothing of it is kept.
//
// Outputs: every "conversion:complete" path is noted (NoteOutput); only
// noted paths are downloaded (IsOutput), so the download routes serve the
// results of this server's runs and nothing else of the disk.
//
// Thread safety: every method may be called from any thread; the counters
// and the output list are guarded by mu_.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include "base/error.h"

namespace brevalo::shell::serve {

struct UploadLimits {
  int64_t per_file = int64_t(1) << 30;  // 1 GiB
  int64_t total = int64_t(4) << 30;     // 4 GiB, staged in all
};

// A file name a browser sent, made safe to create: its last path element
// (after "/" or "\"), without control characters, leading dots and spaces or
// trailing spaces, at most 200 bytes of UTF-8 (cut at a character's start);
// "upload" when nothing is left.
std::string SanitiseName(std::string_view name);

class Uploads {
 public:
  static Result<std::unique_ptr<Uploads>> Create(UploadLimits limits = {});
  ~Uploads();
  Uploads(const Uploads&) = delete;
  Uploads& operator=(const Uploads&) = delete;

  const std::string& folder() const { return folder_; }
  // Removes the staging folder and everything in it (the server ends).
  void RemoveFolder();
  const UploadLimits& limits() const { return limits_; }

  // One upload being received.
  class Receiver {
   public:
    ~Receiver();  // an unfinished upload is removed
    Receiver(Receiver&&) noexcept;
    Receiver& operator=(Receiver&&) = delete;
    // Appends bytes; fails (and the upload is dropped) past a limit.
    Status Write(const char* data, size_t size);
    // The staged file's path, once all of it arrived.
    Result<std::string> Finish();

   private:
    friend class Uploads;
    Receiver(Uploads& owner, std::string folder, std::string path, int fd);
    void Drop();
    Uploads* owner_;
    std::string folder_;  // the upload's own sub-folder
    std::string path_;
    int fd_;
    int64_t written_ = 0;
  };

  // Starts an upload of `name` (sanitised here) whose size the request
  // declares; refuses it at once when that size is over a limit.
  Result<Receiver> Begin(std::string_view name, int64_t declared_size);

  void NoteOutput(const std::string& path);
  bool IsOutput(const std::string& path) const;

 private:
  Uploads(std::string folder, UploadLimits limits)
      : folder_(std::move(folder)), limits_(limits) {}
  // Reserves `bytes` more of the limit in all; false when they do not fit.
  bool Reserve(int64_t bytes);
  void Release(int64_t bytes);

  std::string folder_;
  UploadLimits limits_;
  mutable std::mutex mu_;  // guards everything below
  int64_t staged_ = 0;
  uint64_t next_ = 0;
  std::set<std::string> outputs_;
};

}  // namespace brevalo::shell::serve
