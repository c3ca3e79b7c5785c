// The engine driver: the only place that runs the external `vips` tool. Makes
// temporary copies of added images, writes resized variants with the tool's
// thumbnail operation and main outputs with the format's save operation,
// whose options come from the per-format argument builders it owns.
//
// The tool path is read from the settings at every call; an empty path means
// the built-in route and the driver does nothing (see each method).
//
// Thread safety: every method may be called from many worker threads at once.
// Builders guard their cached help texts with their own locks.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "backend/common/error.h"
#include "backend/config/config.h"
#include "shell/context.h"

namespace brevalo::libvips {

class Builders;  // the nine argument builders (imagesave)

class Libvips {
 public:
  explicit Libvips(config::Config& config);
  ~Libvips();

  // Stores the context and creates the nine argument builders.
  Status OnStartup(shell::ShellContext* ctx);

  // Full path of "vips" on PATH, or "".
  std::string CheckVipsExist();
  // What the configured tool prints for "-v" ("" when it cannot start).
  std::string CheckVipsVersion();
  // Engine route: writes bytes to a new temporary file ending in "." + ext
  // and returns its path. Built-in route: returns "" and no error.
  Result<std::string> CreateTempFile(const std::string& bytes,
                                     const std::string& ext);
  // Writes one resized variant of source at destination.
  Status GeneImageThumbnail(const std::string& source,
                            const std::string& destination,
                            const std::string& target, int64_t width,
                            int64_t height, int64_t strategy);
  // Writes the main output in the format named by target.
  Status ConvertFileToTargetFormat(const std::string& source,
                                   const std::string& target,
                                   const std::string& destination);

 private:
  config::Config& config_;
  std::atomic<shell::ShellContext*> ctx_;
  std::unique_ptr<Builders> builders_;
};

}  // namespace brevalo::libvips
