// The engine driver: the only place that runs the external `vips` tool. Makes
// temporary copies of added images, writes resized variants with the tool's
// thumbnail operation and main outputs with the format's save operation,
// whose options come from the per-format argument builders it owns.
//
// An empty tool path means the built-in route and the driver does nothing
// (see each method).
//
// Every tool process of a conversion (help queries, header probes,
// thumbnails, saves) passes through one gate that lets at most
// max_processes of them run at once; a call waits for a free slot. The
// version check takes no slot, so it never waits behind a run's image work,
// and it is given kVersionCheckLimit: the settings page checks every path
// typed on the way to the tool's, and one that names a program waiting for
// a terminal (for example "/usr/bin/vi") must not hold anything for ever.
//
// Outputs are written under a temporary name beside the destination and
// moved into place only on success (see common/staged_file.h), so a failed
// save never truncates an existing file.
//
// A tool run that fails (thumbnail, save) fails with what the tool printed
// of it ("webpsave: image too large"; its last error lines, GLib's log lines
// left out), or with its exit status when it printed nothing, coded
// "engineFailed".
//
// The conversion steps take the settings record of the file being converted
// (tool path, option records); the forms bound to the pages read the current
// record once at their start.
//
// Thread safety: every method may be called from many worker threads at once.
// Builders guard their cached help texts with their own locks. OnStartup runs
// once, before any other call.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "backend/common/staged_file.h"
#include "backend/config/config.h"
#include "base/context.h"
#include "base/error.h"

namespace brevalo::libvips {

class Builders;  // the argument builders, one per format (imagesave)
class ProcessRunner;
class ToolGate;

class Libvips {
 public:
  explicit Libvips(config::Config& config);
  // For tests and benchmarks: a chosen runner, and at most max_processes tool
  // processes at once (0: one per processor core).
  Libvips(config::Config& config, std::shared_ptr<ProcessRunner> runner,
          std::size_t max_processes = 0);
  ~Libvips();

  // Stores the context and creates the argument builders.
  Status OnStartup(shell::ShellContext* ctx);

  // Full path of "vips" on PATH, or "".
  std::string CheckVipsExist();
  // What the configured tool prints for "-v" ("" when it cannot start, or
  // when it has not ended within kVersionCheckLimit and was killed).
  std::string CheckVipsVersion();
  static constexpr std::chrono::milliseconds kVersionCheckLimit{10'000};
  // Engine route: writes bytes to a new temporary file ending in "." + ext
  // and returns its path. Built-in route: returns "" and no error. An ext
  // that could lead out of the temporary folder or carry load options of the
  // tool ("/", "\\", "[", "]", ".", "..") is refused.
  Result<std::string> CreateTempFile(const std::string& bytes,
                                     const std::string& ext);
  // CreateTempFile with the whole content of the open file `fd` (copied from
  // its start, never held in memory), on the route `settings` choose.
  Result<std::string> CreateTempCopy(const config::App& settings, int fd,
                                     const std::string& ext);
  // Writes one resized variant of source at destination: within width x
  // height; a side of 0 or less follows the aspect ratio. strategy 0 (fill)
  // and 2 (smart crop) cut to exactly width x height when both are set; 1
  // (fit) never enlarges. Both sides 0 or less is an error.
  Status GeneImageThumbnail(const std::string& source,
                            const std::string& destination,
                            const std::string& target, int64_t width,
                            int64_t height, int64_t strategy);
  // GeneImageThumbnail with the tool of `settings`.
  Status Thumbnail(const config::App& settings, const std::string& source,
                   const std::string& destination, const std::string& target,
                   int64_t width, int64_t height, int64_t strategy);
  // Writes the main output in the format named by target. A target without
  // a builder ("bmp", ...) logs and succeeds without writing anything.
  Status ConvertFileToTargetFormat(const std::string& source,
                                   const std::string& target,
                                   const std::string& destination);
  // The main output as `settings` ask for it, written under its temporary
  // name beside destination and not yet committed, so that the caller can
  // measure it and commit or drop it. nullopt for a target without a builder
  // (logged; nothing written).
  Result<std::optional<StagedFile>> ConvertStaged(
      const config::App& settings, const std::string& source,
      const std::string& target, const std::string& destination);

 private:
  shell::ShellContext& ctx() const { return *ctx_.load(); }
  std::string ToolPath() const;
  // A new temporary file ending in "." + ext, filled by `fill`.
  Result<std::string> MakeTempFile(const std::string& ext,
                                   const std::function<Status(int fd)>& fill);
  // The source argument for a thumbnail of target (all pages when needed).
  std::string ThumbnailSource(const std::string& tool,
                              const std::string& source,
                              const std::string& target, bool crop);

  config::Config& config_;
  std::atomic<shell::ShellContext*> ctx_;
  std::shared_ptr<ProcessRunner> runner_;  // the gate's, also run ungated
  std::unique_ptr<ToolGate> gate_;
  std::unique_ptr<Builders> builders_;  // set by OnStartup
};

}  // namespace brevalo::libvips
