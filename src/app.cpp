#include "app.h"

#include <stdio.h>

#include <nlohmann/json.hpp>

#include "backend/config/config.h"
#include "backend/fileloader/file_loader.h"
#include "backend/stat/stat.h"
#include "project_descriptor.h"

namespace brevalo {

void App::startup(shell::ShellContext* context) {
  ctx = context;
  if (config) config->SetContext(ctx);
  if (stat) stat->SetContext(ctx);
  if (start_file_manager) start_file_manager(ctx);
  if (start_file_loader) start_file_loader(ctx);
  if (start_libvips) start_libvips(ctx);
  ctx->Info("Application Startup called!");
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

std::unique_ptr<App> CreateServices() {
  // 1. The application object, all fields empty.
  auto app = std::make_unique<App>();
  // 2. Settings: loads "conf.json" or builds the defaults.
  config::Config* config = config::Config::NewConfig().release();
  // 3. Statistics: loads "stats.json" from the same folder.
  stat::Stat* stat = stat::Stat::NewStat().release();
  // 4-5. The engine driver (with the settings) and the file manager (with
  // the settings, the statistics and the engine driver) come next, in this
  // order, once their modules are part of the program; they fill in
  // fileManager, libvips and their start hooks.
  // 6. The local file handler, with no context yet.
  auto* file_loader = new fileloader::FileLoader();
  app->start_file_loader = [file_loader](shell::ShellContext* ctx) {
    file_loader->SetContext(ctx);
  };
  // 7. The service references.
  app->config = config;
  app->stat = stat;
  app->fileLoader = file_loader;
  // 8. The running version replaces whatever the file held; not written.
  config->SetVersion(ProductVersion());
  return app;
}

int Main(const std::function<Status(App&)>& run_shell) {
  std::unique_ptr<App> app = CreateServices();
  if (Status s = run_shell(*app); !s) {
    std::string line = "错误: " + s.error().text() + "\n";
    fwrite(line.data(), 1, line.size(), stderr);
    fflush(stderr);
  }
  // The services live until the process ends.
  static App* const kept = app.release();
  (void)kept;
  return 0;
}

}  // namespace brevalo
