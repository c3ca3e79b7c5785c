/*
 * Checks the application object: its small operations, the services it holds, and the way from
 * CreateServices through startup to Main. A RecordingContext takes the place of the desktop shell,
 * and tests that create services point HOME at a temporary folder so that they work on their own
 * settings. Standard output is captured while services are created, which keeps it out of the test
 * log.
 */
#include "app/app.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "backend/config/config.h"
#include "backend/stat/stat.h"
#include "support/env.h"
#include "support/recording_context.h"
#include "support/temp_dir.h"

namespace brevalo {
namespace {

using shell::LogLevel;
using testing::RecordingContext;
using testing::ScopedEnv;
using testing::TempDir;

// GOOS is compared per platform at compile time. An empty name leaves the greeting's space in
// place, so the text is not trimmed.
TEST(App, BoundOperations) {
  App app;
#ifdef __APPLE__
  EXPECT_EQ(app.GOOS(), "darwin");
#else
  EXPECT_EQ(app.GOOS(), "linux");
#endif
  EXPECT_EQ(app.Greet("Ann"), "你好 Ann，现在是演出时间！");
  EXPECT_EQ(app.Greet(""), "你好 ，现在是演出时间！");
  RecordingContext ctx;
  EXPECT_FALSE(app.beforeClose(&ctx));
}

// The pages draw the window's buttons from the shell's layout, GNOME's
// default when the shell has none.
TEST(App, WindowControlsFollowTheShellsLayout) {
  // Overrides only the layout; everything else stays with RecordingContext. The field can be
  // changed before each call.
  struct LayoutContext : RecordingContext {
    std::string layout;
    std::string DecorationLayout() const override { return layout; }
  };
  // Only the empty layout is replaced by the default. The other two, with the buttons on the left
  // and on the right of the colon, must come back unchanged.
  const std::pair<std::string, std::string> cases[] = {
      {"", "appmenu:close"},
      {"close,minimize,maximize:", "close,minimize,maximize:"},
      {"menu:minimize,maximize,close", "menu:minimize,maximize,close"},
  };
  for (const auto& [given, want] : cases) {
    LayoutContext ctx;
    ctx.layout = given;
    App app;
    app.ctx = &ctx;
    // The whole object is compared, so an extra or missing key fails as well as a wrong value.
    EXPECT_EQ(app.WindowControls(),
              (nlohmann::json{{"layout", want}, {"os", app.GOOS()}}))
        << given;
  }
  // An App that was given no context must answer with the default too, not reach through a null
  // pointer.
  EXPECT_EQ(App().WindowControls().at("layout"), "appmenu:close");
}

// The settings and statistics services given through the setters are the
// ones startup hands the context to. The other three are only held: App
// reaches them through its start hooks.
TEST(App, SettersStoreTheirService) {
  TempDir dir;
  ScopedEnv env;
  // Set before the services are created, so paths derived from the home folder fall inside the
  // temporary one.
  env.Set("HOME", dir.path().string());
  ::testing::internal::CaptureStdout();
  auto config =
      config::Config::NewConfig(localstore::LocalStore(dir.file("c")));
  auto stat = stat::Stat::NewStat(localstore::LocalStore(dir.file("s")));
  ::testing::internal::GetCapturedStdout();
  App app;
  // Made-up addresses with no object behind them. They may be stored and compared but never
  // followed, which holds here because no start hook is set when startup runs.
  auto* manager = reinterpret_cast<image::FileManager*>(0x30);
  auto* loader = reinterpret_cast<fileloader::FileLoader*>(0x40);
  auto* engine = reinterpret_cast<libvips::Libvips*>(0x50);
  app.SetConfig(config.get());
  app.SetStat(stat.get());
  app.SetFileManager(manager);
  app.SetFileLoader(loader);
  app.SetLibvips(engine);
  RecordingContext ctx;
  app.startup(&ctx);
  // Compares addresses: both services must hold this very context, not another one of the same
  // type.
  EXPECT_EQ(&config->ctx(), &ctx);
  EXPECT_EQ(&stat->ctx(), &ctx);
  EXPECT_EQ(app.config, config.get());
  EXPECT_EQ(app.stat, stat.get());
  EXPECT_EQ(app.fileManager, manager);
  EXPECT_EQ(app.fileLoader, loader);
  EXPECT_EQ(app.libvips, engine);
}

// Whatever cannot be followed to a string gives "": a missing key, a number, a string where an
// object is expected, broken JSON or empty input. The "a/b.c~d" row shows that only the dot
// separates; "/" and "~", which JSON Pointer treats specially, are ordinary characters of a key.
TEST(LookupText, DottedPaths) {
  struct Case {
    const char* json;
    const char* path;
    const char* want;
  } cases[] = {
      {R"({"info":{"productVersion":"v1.1.9"}})", "info.productVersion",
       "v1.1.9"},
      {R"({"info":{}})", "info.productVersion", ""},
      {R"({"other":1})", "info.productVersion", ""},
      {R"({"info":{"productVersion":7}})", "info.productVersion", ""},
      {R"({"info":"text"})", "info.productVersion", ""},
      {R"({"a/b":{"c~d":"x"}})", "a/b.c~d", "x"},
      {"not json", "info.productVersion", ""},
      {"", "info", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(LookupText(c.json, c.path), c.want) << c.json;
}

// The expected version is written out here and in the tests below, so a new product version has to
// be changed in each of them.
TEST(ProductVersion, ComesFromTheEmbeddedDescriptor) {
  EXPECT_EQ(ProductVersion(), "v1.1.9");
}

// A fresh home with a settings file written by an older version.
class StartTest : public ::testing::Test {
 protected:
  StartTest() {
    // XDG_CONFIG_HOME is cleared because a value from the developer's session would lead away from
    // the .config folder written below.
    env_.Set("HOME", home_.path().string())
        .Set("XDG_CONFIG_HOME", std::nullopt);
    conf_ = home_.Write(".config/Brevalo/conf.json",
                        R"({"version":"v1.0.0","quality":55})");
  }
  // Members are destroyed in reverse order, so env_ goes before the folder its HOME points to.
  TempDir home_;
  ScopedEnv env_;
  std::string conf_;
};

// Tells memory and disk apart: the service reports the running version, while the file keeps its
// old one until something saves it.
TEST_F(StartTest, CreateServicesStoresTheRunningVersionOnly) {
  ::testing::internal::CaptureStdout();
  std::unique_ptr<App> app = CreateServices();
  ::testing::internal::GetCapturedStdout();
  ASSERT_NE(app->config, nullptr);
  ASSERT_NE(app->stat, nullptr);
  EXPECT_EQ(app->ctx, nullptr);
  EXPECT_EQ(app->config->GetVersion(), "v1.1.9");
  // 55 comes from the file, which proves that it was read and not replaced by defaults.
  EXPECT_EQ(app->config->Settings()->Quality, 55);
  // Byte for byte the text the fixture wrote, so creating the services has not saved anything.
  EXPECT_EQ(TempDir::Read(conf_), R"({"version":"v1.0.0","quality":55})");
}

TEST_F(StartTest, StartupSharesOneContextWithEveryService) {
  ::testing::internal::CaptureStdout();
  std::unique_ptr<App> app = CreateServices();
  ::testing::internal::GetCapturedStdout();
  // Each hook adds its name and context, so the list shows the order of the calls as well as their
  // arguments.
  std::vector<std::pair<std::string, shell::ShellContext*>> started;
  // Replacing the hooks after CreateServices keeps the real services from starting; startup must
  // call whatever is set at that moment.
  app->start_file_manager = [&](shell::ShellContext* c) {
    started.emplace_back("file manager", c);
  };
  app->start_file_loader = [&](shell::ShellContext* c) {
    started.emplace_back("file loader", c);
  };
  app->start_libvips = [&](shell::ShellContext* c) {
    started.emplace_back("libvips", c);
  };
  RecordingContext ctx;
  app->startup(&ctx);

  EXPECT_EQ(app->ctx, &ctx);
  EXPECT_EQ(&app->config->ctx(), &ctx);
  EXPECT_EQ(&app->stat->ctx(), &ctx);
  // Fatal, because the lines below index into the list.
  ASSERT_EQ(started.size(), 3u);
  EXPECT_EQ(started[0],
            std::make_pair(std::string("file manager"),
                           static_cast<shell::ShellContext*>(&ctx)));
  EXPECT_EQ(started[1].first, "file loader");
  EXPECT_EQ(started[2].first, "libvips");
  EXPECT_EQ(started[2].second, &ctx);
  EXPECT_TRUE(ctx.HasLog(LogLevel::kInfo, "Application Startup called!"));
}

// Main is given a function in the shell's place, so its result alone decides the exit status: a
// failure gives 1 and one line on standard error, success gives 0 and no output there.
TEST_F(StartTest, MainReportsAShellFailureAndEndsWithStatus1) {
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  App* seen = nullptr;
  int status = Main([&](App& app) -> Status {
    seen = &app;
    return Fail("cannot open display");
  });
  std::string err = ::testing::internal::GetCapturedStderr();
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(status, 1);
  // The comparison is exact, including the prefix and the single line break at the end.
  EXPECT_EQ(err, "错误: cannot open display\n");
  ASSERT_NE(seen, nullptr);
  // Read after Main has returned, so the App handed to the shell must still exist by then.
  EXPECT_EQ(seen->config->GetVersion(), "v1.1.9");

  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  status = Main([](App&) -> Status { return {}; });
  err = ::testing::internal::GetCapturedStderr();
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(status, 0);
  EXPECT_EQ(err, "");
}

}  // namespace
}  // namespace brevalo
