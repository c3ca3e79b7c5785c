// Test fixture for the engine: a settings service over a fresh folder whose
// record has every format option at its defaults and a chosen tool path, a
// recording shell context and a started driver.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "backend/config/config.h"
#include "backend/engine/imagesave/builder.h"
#include "backend/engine/libvips.h"
#include "backend/engine/process.h"
#include "support/recording_context.h"
#include "support/temp_dir.h"

namespace brevalo::testing {

inline config::App EngineSettings(const std::string& tool) {
  config::App app;
  app.LibvipsCmdPath = tool;
  config::SetDefaultFormatOptions(app);
  return app;
}

class SettingsFixture {
 public:
  explicit SettingsFixture(const std::string& tool)
      : config_(config::Config::NewConfig(
            localstore::LocalStore(conf_dir_.path().string()))) {
    config_->Replace(EngineSettings(tool));
  }

  config::Config& config() { return *config_; }

  // Applies change to a copy of the current record and installs it.
  void Update(const std::function<void(config::App&)>& change) {
    config::App app = *config_->Settings();
    change(app);
    config_->Replace(std::move(app));
  }

 private:
  TempDir conf_dir_;
  std::unique_ptr<config::Config> config_;
};

class EngineFixture : public SettingsFixture {
 public:
  explicit EngineFixture(const std::string& tool,
                         std::shared_ptr<libvips::ProcessRunner> runner =
                             std::make_shared<libvips::SpawnProcessRunner>(),
                         std::size_t max_processes = 0)
      : SettingsFixture(tool), driver_(config(), runner, max_processes) {
    (void)driver_.OnStartup(&ctx_);
  }

  libvips::Libvips& driver() { return driver_; }
  RecordingContext& ctx() { return ctx_; }

 private:
  RecordingContext ctx_;
  libvips::Libvips driver_;
};

}  // namespace brevalo::testing
