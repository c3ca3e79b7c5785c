/*
 * Checks the table through which pages call the services by name: which names it holds, that calls
 * arrive and return JSON, and that operations taking references are refused. The fixture creates
 * real services in a temporary folder, starts them with a recording context and binds them. Calls
 * go through Invoke, whose outcome carries a status, a result and an error text.
 */
#include "app/bindings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "backend/config/config.h"
#include "backend/stat/stat.h"
#include "support/env.h"
#include "support/recording_context.h"
#include "support/temp_dir.h"

namespace brevalo {
namespace {

using nlohmann::json;
using shell::bridge::CallStatus;
using testing::RecordingContext;
using testing::ScopedEnv;
using testing::TempDir;

// Each test gets a new fixture, so settings and statistics changed by one do not reach the next.
class BindingsTest : public ::testing::Test {
 protected:
  BindingsTest() {
    // Both variables must be set before CreateServices, since the services are built against the
    // folders they name.
    env_.Set("HOME", dir_.path().string())
        .Set("XDG_CONFIG_HOME", dir_.file("config"));
    // The order is needed: startup hands out the context that later calls report to, and binding
    // takes the finished application object.
    app_ = CreateServices();
    app_->startup(&ctx_);
    bindings_ = BindServices(*app_);
  }

  // The order of the members counts: destruction runs backwards, so the bindings go before the
  // application they refer to, and the application before its context and folder.
  TempDir dir_;
  ScopedEnv env_;
  RecordingContext ctx_;
  std::unique_ptr<App> app_;
  shell::bridge::Bindings bindings_;
};

// A new or removed binding has to be entered here as well. The list also holds names such as
// main.App.SetConfig that a page can see but not use; the last test covers their refusal.
TEST_F(BindingsTest, EveryPublicOperationIsBound) {
  const std::set<std::string> want = {
      "main.App.GOOS",
      "main.App.WindowControls",
      "main.App.Greet",
      "main.App.SetConfig",
      "main.App.SetStat",
      "main.App.SetFileManager",
      "main.App.SetFileLoader",
      "main.App.SetLibvips",
      "config.Config.GetAppConfig",
      "config.Config.SetConfig",
      "config.Config.RestoreDefaults",
      "config.Config.GetVersion",
      "config.Config.SetVersion",
      "config.Config.GetDefaultOutDir",
      "config.Config.SetOutDir",
      "config.Config.SetLibvipsCmdPath",
      "config.Config.GetOpenMultipleFilesDialog",
      "config.Config.CheckVersion",
      "config.Config.GetDest",
      "config.Config.OpenOutputDir",
      "config.Config.OnStartup",
      "config.Config.SwitchPlan",
      "stat.Stat.GetStats",
      "stat.Stat.GetHistory",
      "stat.Stat.SetByteCount",
      "stat.Stat.SetImageCount",
      "stat.Stat.SetTimeCount",
      "stat.Stat.OnStartup",
      "image.FileManager.HandleFile",
      "image.FileManager.Convert",
      "image.FileManager.Cancel",
      "image.FileManager.OpenFile",
      "image.FileManager.Clear",
      "image.FileManager.ListFolderImages",
      "image.FileManager.OnStartup",
      "image.FileManager.LastRun",
      "image.FileManager.UndoLastRun",
      "image.FileManager.PasteImage",
      "image.FileManager.CopyResult",
      "libvips.Libvips.CheckVipsVersion",
      "libvips.Libvips.CheckVipsExist",
      "libvips.Libvips.CreateTempFile",
      "libvips.Libvips.GeneImageThumbnail",
      "libvips.Libvips.ConvertFileToTargetFormat",
      "libvips.Libvips.OnStartup",
  };
  // Compared as sets, so the order of registration does not matter and a name listed twice would
  // not show.
  std::vector<std::string> names = bindings_.Names();
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), want);
}

TEST_F(BindingsTest, CallsReachTheServices) {
  // `args` is the JSON array of positional arguments, empty when the operation takes none.
  auto call = [&](std::string_view name, json args = json::array()) {
    return bindings_.Invoke(name, args);
  };
  EXPECT_EQ(call("main.App.Greet", {"Ann"}).result,
            "你好 Ann，现在是演出时间！");
  EXPECT_EQ(call("config.Config.GetVersion").result, "v1.1.9");
  // Name, size and extension are joined as photo-800x600.webp under the configured output folder.
  // The last argument, "/a/b", does not appear in the expected path.
  EXPECT_EQ(
      call("config.Config.GetDest", {"photo", "webp", "800x600", "/a/b"})
          .result,
      call("config.Config.GetAppConfig").result["outDir"].get<std::string>() +
          "/photo-800x600.webp");
  // An operation without a return value gives JSON null.
  EXPECT_EQ(call("stat.Stat.SetByteCount", {5}).result, nullptr);
  // Exactly 5, because the statistics start empty in the new folder.
  EXPECT_EQ(call("stat.Stat.GetStats").result["byteCount"], 5);
  // A run over an empty list: no failures (null) and its statistics event.
  EXPECT_EQ(call("image.FileManager.Convert").result, nullptr);
  // Even a run without files must report its statistics, and only once.
  EXPECT_EQ(ctx_.events("conversion:stat").size(), 1u);
  // Bad input inside a bound call comes back as kFailed with a text; it must not escape Invoke as
  // an exception.
  auto failed = call("image.FileManager.HandleFile", {"not json"});
  EXPECT_EQ(failed.status, CallStatus::kFailed);
  EXPECT_FALSE(failed.error.empty());
  // A path that is no folder lists nothing.
  EXPECT_EQ(
      call("image.FileManager.ListFolderImages", {"/no/such/folder"}).result,
      (json{{"files", nullptr}, {"total", 0}}));
}

TEST_F(BindingsTest, ReferencesCannotComeFromPages) {
  const std::string conf = dir_.file("config/Brevalo/conf.json");
  // Taken before the refused calls, to be compared with the record after them.
  const json record =
      bindings_.Invoke("config.Config.GetAppConfig", json::array()).result;
  // These names are bound, so kRefused here is different from an unknown name. The loop gives each
  // one an object, the nearest thing to a reference that a page can send.
  for (const char* name :
       {"main.App.SetConfig", "main.App.SetLibvips", "stat.Stat.OnStartup",
        "image.FileManager.OnStartup", "image.FileManager.LastRun",
        "image.FileManager.UndoLastRun", "image.FileManager.PasteImage",
        "image.FileManager.CopyResult", "libvips.Libvips.OnStartup"}) {
    auto outcome = bindings_.Invoke(name, {json::object()});
    EXPECT_EQ(outcome.status, CallStatus::kRefused) << name;
  }
  // Null is refused like an object, so a page cannot clear the context by sending nothing.
  EXPECT_EQ(
      bindings_.Invoke("config.Config.OnStartup", {nullptr, "bytes"}).status,
      CallStatus::kRefused);
  // Nothing behind the refusals changed: the same record and context, and no
  // settings file written.
  EXPECT_EQ(
      bindings_.Invoke("config.Config.GetAppConfig", json::array()).result,
      record);
  // The address is compared: a refused OnStartup must leave the context given in the fixture.
  EXPECT_EQ(&app_->config->ctx(), &ctx_);
  EXPECT_EQ(&app_->stat->ctx(), &ctx_);
  // This also shows that creating and starting the services writes no settings file by itself.
  EXPECT_FALSE(std::filesystem::exists(conf));
  // The application object still points at its services.
  EXPECT_NE(app_->config, nullptr);
  // A refused SetLibvips must not have cleared the pointer either.
  EXPECT_NE(app_->libvips, nullptr);
}

}  // namespace
}  // namespace brevalo
