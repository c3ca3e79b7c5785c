#include "app/app.h"

#include <stdio.h>

#include <nlohmann/json.hpp>

#include "app/run_events.h"
#include "backend/clipboard/clipboard.h"
#include "backend/config/choosers.h"
#include "backend/config/config.h"
#include "backend/config/update_check.h"
#include "backend/engine/libvips.h"
#include "backend/fileloader/file_loader.h"
#include "backend/image/file_manager.h"
#include "backend/image/memory.h"
#include "backend/localstore/local_store.h"
#include "backend/originals/keeper.h"
#include "backend/stat/stat.h"
#include "project_descriptor.h"

namespace brevalo {

void App::startup(shell::ShellContext* context) {
  ctx = context;
  if (config) config->SetContext(ctx);
  if (update_check) update_check->SetContext(ctx);
  if (stat) stat->SetContext(ctx);
  if (start_file_manager) start_file_manager(ctx);
  if (start_file_loader) start_file_loader(ctx);
  if (start_libvips) start_libvips(ctx);
  (ctx ? *ctx : shell::NullContext()).Info("Application Startup called!");
}

void App::domReady(shell::ShellContext*) {}

bool App::beforeClose(shell::ShellContext*) { return false; }

void App::shutdown(shell::ShellContext*) {}

std::string App::GOOS() const {
#ifdef __APPLE__
  return "darwin";
#else
  return "linux";
#endif
}

nlohmann::json App::WindowControls() const {
  std::string layout = ctx != nullptr ? ctx->DecorationLayout() : "";
  if (layout.empty()) layout = "appmenu:close";
  return {{"layout", layout}, {"os", GOOS()}};
}

std::string App::Greet(const std::string& name) const {
  return "你好 " + name + "，现在是演出时间！";
}

void App::SetConfig(config::Config* service) { config = service; }
void App::SetStat(stat::Stat* service) { stat = service; }
void App::SetFileManager(image::FileManager* service) { fileManager = service; }
void App::SetFileLoader(fileloader::FileLoader* service) {
  fileLoader = service;
}
void App::SetLibvips(libvips::Libvips* service) { libvips = service; }

std::string LookupText(std::string_view json_text, std::string_view dotted) {
  nlohmann::json document =
      nlohmann::json::parse(json_text, nullptr, /*allow_exceptions=*/false);
  if (document.is_discarded()) return "";
  std::string pointer;
  size_t start = 0;
  for (;;) {
    size_t dot = dotted.find('.', start);
    std::string_view key = dotted.substr(start, dot - start);
    pointer += '/';
    // Escape the two characters that are special in a JSON pointer.
    for (char c : key) {
      if (c == '~')
        pointer += "~0";
      else if (c == '/')
        pointer += "~1";
      else
        pointer += c;
    }
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  const nlohmann::json::json_pointer path(pointer);
  if (!document.contains(path)) return "";
  const nlohmann::json& value = document.at(path);
  return value.is_string() ? value.get<std::string>() : "";
}

std::string ProductVersion() {
  return LookupText(kProjectDescriptor, "info.productVersion");
}

std::unique_ptr<App> CreateServices() { return CreateServices(nullptr); }

std::unique_ptr<App> CreateServices(std::unique_ptr<stat::Stat> stats) {
  // 1. The application object, all fields empty.
  auto app = std::make_unique<App>();
  // 2. Settings: loads "conf.json" or builds the defaults.
  std::shared_ptr<config::Config> config = config::Config::NewConfig();
  // The choosers change the settings; the update check stands alone.
  auto choosers = std::make_shared<config::Choosers>(*config);
  auto update_check = std::make_shared<config::UpdateCheck>();
  // 3. Statistics: loads "stats.json" from the same folder.
  std::shared_ptr<stat::Stat> stat =
      stats ? std::move(stats) : stat::Stat::NewStat();
  // 4. The engine driver, with the settings.
  auto engine = std::make_shared<libvips::Libvips>(*config);
  app->start_libvips = [engine = engine.get()](shell::ShellContext* ctx) {
    (void)engine->OnStartup(ctx);  // always succeeds
  };
  // 5. The file manager, with the settings, the statistics and the engine.
  auto file_manager =
      std::make_shared<image::FileManager>(*config, *stat, *engine);
  // The sources it replaces are kept (Trash, backup) by the keeper, which
  // journals them in the configuration folder for an undo.
  auto keeper = std::make_shared<originals::Keeper>(
      localstore::LocalStore::NewLocalStore());
  file_manager->SetKeeper(keeper.get());
  // Its reports reach the pages as events.
  auto run_events = std::make_shared<RunEvents>();
  file_manager->SetObserver(run_events.get());
  // Pasted images become files the file manager takes in.
  auto clipboard = std::make_shared<clipboard::Clipboard>();
  app->start_file_manager = [file_manager = file_manager.get(),
                             keeper = keeper.get(), clipboard = clipboard.get(),
                             run_events =
                                 run_events.get()](shell::ShellContext* ctx) {
    file_manager->SetContext(ctx);
    run_events->SetContext(ctx);
    keeper->SetContext(ctx);
    clipboard->SetContext(ctx);
  };
  // 6. The local file handler, with no context yet.
  auto file_loader = std::make_shared<fileloader::FileLoader>();
  app->start_file_loader = [file_loader =
                                file_loader.get()](shell::ShellContext* ctx) {
    file_loader->SetContext(ctx);
  };
  // 7. The service references. Users come before what they use, so tests
  // that free an application object free the file manager first.
  app->config = config.get();
  app->choosers = choosers.get();
  app->update_check = update_check.get();
  app->stat = stat.get();
  app->fileManager = file_manager.get();
  app->originals = keeper.get();
  app->clipboard = clipboard.get();
  app->fileLoader = file_loader.get();
  app->libvips = engine.get();
  app->keep_alive = {file_manager, run_events, keeper, clipboard,
                     file_loader,  engine,     stat,   update_check,
                     choosers,     config};
  // 8. The running version replaces whatever the file held; not written.
  config->SetVersion(ProductVersion());
  return app;
}

int Main(const std::function<Status(App&)>& run_shell) {
  image::ReuseImageMemory();  // before any other thread starts
  std::unique_ptr<App> app = CreateServices();
  // A run gives way to the page that shows it.
  app->fileManager->SetBackgroundWorkers(true);
  int status = 0;
  if (Status s = run_shell(*app); !s) {
    std::string line = "错误: " + s.error().text() + "\n";
    fwrite(line.data(), 1, line.size(), stderr);
    fflush(stderr);
    status = 1;
  }
  // The services live until the process ends.
  static App* const kept = app.release();
  (void)kept;
  return status;
}

}  // namespace brevalo
