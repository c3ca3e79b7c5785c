// Runs the real FileManager over a list of files, as the page does: every
// HandleFile at once (one thread each), then one Convert.
//
//   bench_brevalo_bench WORKLOAD LIST OUTDIR [COUNT]
//
// WORKLOAD: W1 JPEG to WebP q80; W2 W1 plus fit 800x0 and fill 400x400
// variants; W3 PNG to PNG q80; W4 JPEG to JPEG q75; W6 HEIC to JPEG q80;
// W7 JPEG to AVIF q80. COUNT repeats the list
// until it holds that many files (each under its own output name). Prints
// intake and conversion times in milliseconds.
//
// Engine route: with BREVALO_BENCH_VIPS set to the tool's path, every output
// is written by that tool with the format options at their defaults (as a
// fresh installation has them); BREVALO_BENCH_TOOL_SLOTS sets how many tool
// processes may run at once (default: one per core).
#include <glib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "backend/config/config.h"
#include "backend/engine/libvips.h"
#include "backend/engine/process.h"
#include "backend/image/file_manager.h"
#include "backend/image/memory.h"
#include "backend/localstore/local_store.h"
#include "backend/stat/stat.h"
#include "base/context.h"

namespace {

using namespace brevalo;

// Drops logs below warnings, counts events; prints failures.
class QuietContext : public shell::ShellContext {
 public:
  void Log(shell::LogLevel level, std::string_view message) override {
    if (level >= shell::LogLevel::kWarning) {
      std::fprintf(stderr, "%s | %.*s\n", shell::LogTag(level).data(),
                   int(message.size()), message.data());
    }
  }
  void Emit(std::string_view name, const nlohmann::json& data) override {
    if (name == "conversion:complete") ++completed;
    if (name == "notify") {
      std::fprintf(stderr, "notify: %s\n", data.dump().c_str());
    }
  }
  Result<std::string> OpenDirectoryDialog(
      const shell::DialogOptions&) override {
    return Fail("no dialogs");
  }
  Result<std::string> OpenFileDialog(const shell::DialogOptions&) override {
    return Fail("no dialogs");
  }
  Result<std::vector<std::string>> OpenMultipleFilesDialog(
      const shell::DialogOptions&) override {
    return Fail("no dialogs");
  }
  void OpenURL(std::string_view) override {}

  std::atomic<int> completed{0};
};

config::App SettingsFor(const std::string& workload,
                        const std::string& out_dir) {
  // The format records as a fresh installation has them (what the window
  // and brevalo-cli start from): a record left at zero is another encode
  // (the WebP record's effort 0 is libwebp's fastest method).
  config::App app;
  config::SetDefaultFormatOptions(app);
  app.OutDir = out_dir;
  if (workload == "W1" || workload == "W2") {
    app.Target = "webp";
    app.Quality = 80;
  } else if (workload == "W3") {
    app.Target = "png";
    app.Quality = 80;
  } else if (workload == "W6") {
    app.Target = "jpg";  // from HEIC sources
    app.Quality = 80;
  } else if (workload == "W7") {
    app.Target = "avif";
    app.Quality = 80;
  } else {
    app.Target = "jpg";
    app.Quality = 75;
  }
  if (workload == "W2") {
    config::Size fit;
    fit.Width = 800;
    fit.Strategy = config::kFit;
    config::Size fill;
    fill.Width = 400;
    fill.Height = 400;
    fill.Strategy = config::kFill;
    app.Sizes = {fit, fill};
  }
  if (const char* budget = std::getenv("BREVALO_BENCH_MAX_BYTES");
      budget && *budget) {
    app.MaxBytes = std::stoll(budget);
  }
  if (const char* tool = std::getenv("BREVALO_BENCH_VIPS"); tool && *tool) {
    app.LibvipsCmdPath = tool;
  }
  return app;
}

size_t ToolSlots() {
  const char* slots = std::getenv("BREVALO_BENCH_TOOL_SLOTS");
  return slots && *slots ? std::stoul(slots) : 0;
}

std::string Describe(const std::string& path, size_t index) {
  std::string base = path.substr(path.rfind('/') + 1);
  const std::string ext = base.substr(base.rfind('.') + 1);
  base = base.substr(0, base.rfind('.'));
  return nlohmann::json{{"path", path},
                        {"preview", path},
                        {"ext", ext},
                        {"type", ext},
                        {"id", std::to_string(index)},
                        {"name", base + "-" + std::to_string(index)}}
      .dump();
}

}  // namespace

int main(int argc, char** argv) {
  brevalo::image::ReuseImageMemory();  // as the program does
  if (argc < 4 || argc > 5) {
    std::fprintf(stderr, "usage: %s W1|W2|W3|W4|W6|W7 LIST OUTDIR [COUNT]\n",
                 argv[0]);
    return 2;
  }
  const std::string workload = argv[1];
  const std::string out_dir = argv[3];
  std::vector<std::string> files;
  std::ifstream list(argv[2]);
  for (std::string line; std::getline(list, line);) {
    if (!line.empty()) files.push_back(line);
  }
  if (files.empty()) return 2;
  if (argc == 5) {
    const size_t count = std::stoul(argv[4]);
    std::vector<std::string> repeated;
    for (size_t i = 0; i < count; ++i)
      repeated.push_back(files[i % files.size()]);
    files = std::move(repeated);
  }

  // Settings and statistics live in a throw-away configuration folder.
  gchar* conf = g_dir_make_tmp("brevalo-bench-XXXXXX", nullptr);
  if (conf == nullptr) return 1;
  const std::string conf_dir = conf;
  g_free(conf);
  localstore::LocalStore store(conf_dir);
  if (!store.Store("{}", "conf.json")) return 1;

  QuietContext ctx;
  auto config = config::Config::NewConfig(store);
  config->SetContext(&ctx);
  config->Replace(SettingsFor(workload, out_dir));
  auto stats = stat::Stat::NewStat(store);
  stats->SetContext(&ctx);
  libvips::Libvips libvips(
      *config, std::make_shared<libvips::SpawnProcessRunner>(), ToolSlots());
  if (!libvips.OnStartup(&ctx)) return 1;
  // BREVALO_BENCH_PICTURE_BUDGET_MB: the intake's picture budget in MiB
  // (default: the program's own).
  size_t picture_bytes = image::PictureBudget::DefaultBytes();
  if (const char* mb = std::getenv("BREVALO_BENCH_PICTURE_BUDGET_MB");
      mb && *mb) {
    picture_bytes = size_t(std::stoull(mb)) << 20;
  }
  auto manager = std::make_unique<image::FileManager>(*config, *stats, libvips,
                                                      picture_bytes);
  manager->SetContext(&ctx);

  const auto start = std::chrono::steady_clock::now();
  std::atomic<int> refused{0};
  std::vector<std::thread> calls;
  calls.reserve(files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    calls.emplace_back([&, i] {
      if (auto st = manager->HandleFile(Describe(files[i], i)); !st) {
        std::fprintf(stderr, "%s: %s\n", files[i].c_str(),
                     st.error().text().c_str());
        ++refused;
      }
    });
  }
  for (auto& t : calls) t.join();
  const auto taken = std::chrono::steady_clock::now();
  const auto errors = manager->Convert();
  const auto end = std::chrono::steady_clock::now();
  manager.reset();

  auto ms = [](auto d) {
    return static_cast<long long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
  };
  std::printf(
      "brevalo %s: %zu files, %d refused, %zu failed, %d converted; intake "
      "%lld ms, convert %lld ms, total %lld ms\n",
      workload.c_str(), files.size(), refused.load(), errors.size(),
      ctx.completed.load(), ms(taken - start), ms(end - taken),
      ms(end - start));
  std::error_code ec;
  std::filesystem::remove_all(conf_dir, ec);
  return refused == 0 && errors.empty() ? 0 : 1;
}
