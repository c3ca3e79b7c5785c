// A settings service over a fresh home folder: HOME points at a temporary
// folder and "conf.json" lives in its .config/Brevalo.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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

  // A settings file written out by hand, from testdata/: "defaults" (the
  // default record of version v1.1.9) or "zero" (every field at its zero
  // value). "@HOME@" stands for Home().
  std::string Golden(const std::string& name) const {
    std::string text = testing::TempDir::Read(
        std::string(BREVALO_SOURCE_DIR) + "/tests/backend/config/testdata/" +
        name + ".golden.json");
    EXPECT_FALSE(text.empty()) << name;
    if (!text.empty() && text.back() == '\n') text.pop_back();
    size_t at = text.find("@HOME@");
    if (at != std::string::npos) text.replace(at, 6, Home());
    return text;
  }
  // `text` with each `from` (which must occur exactly once) replaced by `to`.
  static std::string Replaced(
      std::string text,
      std::initializer_list<std::pair<std::string, std::string>> changes) {
    for (const auto& [from, to] : changes) {
      size_t at = text.find(from);
      EXPECT_TRUE(at != std::string::npos &&
                  text.find(from, at + 1) == std::string::npos)
          << from;
      if (at != std::string::npos) text.replace(at, from.size(), to);
    }
    return text;
  }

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

  // What the service logged, less the info line of a first start.
  std::vector<testing::LogLine> LogsAfterStart() const {
    std::vector<testing::LogLine> lines = ctx_.logs();
    std::erase_if(lines, [](const testing::LogLine& line) {
      return line.message == "no settings file yet, starting on the defaults";
    });
    return lines;
  }

  testing::TempDir home_;
  testing::ScopedEnv env_;
  testing::RecordingContext ctx_;
};

}  // namespace brevalo::config
