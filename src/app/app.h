// The application object and the composition root.
//
// App holds the shell context and one reference to each backend service,
// implements the shell's four lifecycle hooks and a few bound operations.
// The services are created once by CreateServices and live until the process
// ends (see keep_alive).
//
// Thread safety: the fields are written before the shell runs and in
// startup, then only read; no locks are taken.
#pragma once

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"

namespace brevalo::config {
class Config;
class Choosers;
class UpdateCheck;
}  // namespace brevalo::config
namespace brevalo::stat {
class Stat;
}  // namespace brevalo::stat
namespace brevalo::image {
class FileManager;
}  // namespace brevalo::image
namespace brevalo::clipboard {
class Clipboard;
}  // namespace brevalo::clipboard
namespace brevalo::originals {
class Keeper;
}  // namespace brevalo::originals
namespace brevalo::fileloader {
class FileLoader;
}  // namespace brevalo::fileloader
namespace brevalo::libvips {
class Libvips;
}  // namespace brevalo::libvips

namespace brevalo {

// The application object (not the settings record config::App).
class App {
 public:
  // Lifecycle hooks, called by the shell.
  //
  // startup stores the context, hands it to every service (they all share
  // this one value), starts the engine driver and logs
  // "Application Startup called!" at info level.
  void startup(shell::ShellContext* ctx);
  void domReady(shell::ShellContext* ctx);
  // Never vetoes closing: always false.
  bool beforeClose(shell::ShellContext* ctx);
  void shutdown(shell::ShellContext* ctx);

  // Bound operations.
  std::string GOOS() const;  // "darwin" on macOS, "linux" on Linux
  // What the pages need to draw the window's buttons as the desktop does:
  // {"os": GOOS, "layout": the desktop's button layout in the form of GTK's
  // "gtk-decoration-layout"}. Without a layout from the shell, GNOME's
  // default "appmenu:close" (close alone, on the right).
  nlohmann::json WindowControls() const;
  std::string Greet(const std::string& name) const;
  void SetConfig(config::Config* service);
  void SetStat(stat::Stat* service);
  void SetFileManager(image::FileManager* service);
  void SetFileLoader(fileloader::FileLoader* service);
  void SetLibvips(libvips::Libvips* service);

  shell::ShellContext* ctx = nullptr;
  config::Config* config = nullptr;
  config::Choosers* choosers = nullptr;
  config::UpdateCheck* update_check = nullptr;
  stat::Stat* stat = nullptr;
  image::FileManager* fileManager = nullptr;
  originals::Keeper* originals = nullptr;     // its replaced sources, undo
  clipboard::Clipboard* clipboard = nullptr;  // pasted images, copied results
  fileloader::FileLoader* fileLoader = nullptr;
  libvips::Libvips* libvips = nullptr;

  // How startup reaches the services of the image pipeline and the engine
  // (their SetContext / OnStartup). Set by whoever creates those services;
  // an unset hook is skipped.
  std::function<void(shell::ShellContext*)> start_file_manager;
  std::function<void(shell::ShellContext*)> start_file_loader;
  std::function<void(shell::ShellContext*)> start_libvips;

  // Keeps the services made by CreateServices alive as long as this object.
  // The program never destroys its application object, so they live until
  // the process ends; tests that make their own get them freed.
  std::vector<std::shared_ptr<void>> keep_alive;
};

// The text at the dotted path (for example "info.productVersion") of a JSON
// document; "" when the document does not parse or the member is missing or
// not a text.
std::string LookupText(std::string_view json_text, std::string_view dotted);

// info.productVersion of the embedded project descriptor ("" when missing).
std::string ProductVersion();

// Creates the services in their fixed order (settings with its choosers, the
// update check, statistics, engine driver, file manager, local file handler),
// stores their references in a new application object and puts the running
// version into the settings record (nothing is written). The services are never
// destroyed. `stats`, when not null, takes the place of the statistics loaded
// from "stats.json".
std::unique_ptr<App> CreateServices();
std::unique_ptr<App> CreateServices(std::unique_ptr<stat::Stat> stats);

// The whole program: CreateServices, with runs converting on background
// threads (FileManager::SetBackgroundWorkers), then `run_shell` (which returns
// when the application ends). A failure of the shell is written to the standard
// error stream as "错误: " + text + line break. Returns the exit status: 0, or
// 1 when the shell failed.
int Main(const std::function<Status(App&)>& run_shell);

}  // namespace brevalo
