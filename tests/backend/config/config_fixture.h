// A settings service over a fresh home folder: HOME points at a temporary
// folder and "conf.json" lives in its .config/Brevalo.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "backend/config/config.h"
#include "support/env.h"
#include "support/recording_context.h"
#include "support/temp_dir.h"

namespace brevalo::config {

class ConfigTest : public ::testing::Test {
 protected:
  ConfigTest() {
    env_.Set("HOME", home_.path().string())
        .Set("XDG_CONFIG_HOME", std::nullopt);
  }

  std::string Home() const { return home_.path().string(); }
  std::string ConfDir() const { return home_.file(".config/Brevalo"); }
  std::string ConfFile() const { return ConfDir() + "/conf.json"; }
  std::string WriteConf(const std::string& content) const {
    return home_.Write(".config/Brevalo/conf.json", content);
  }
  std::string ReadConf() const { return testing::TempDir::Read(ConfFile()); }

  // Makes the service over ConfDir(); `printed` receives what start-up wrote
  // to the standard output stream.
  std::unique_ptr<Config> Make(std::string* printed = nullptr) {
    ::testing::internal::CaptureStdout();
    auto config = Config::NewConfig(localstore::LocalStore(ConfDir()));
    std::string out = ::testing::internal::GetCapturedStdout();
    if (printed) *printed = out;
    config->SetContext(&ctx_);
    return config;
  }

  testing::TempDir home_;
  testing::ScopedEnv env_;
  testing::RecordingContext ctx_;
};

}  // namespace brevalo::config
