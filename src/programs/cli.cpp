// brevalo-cli: converts image files and folders from the command line with
// the window's settings, presets, pipeline and statistics (see --help).
#include <fcntl.h>
#include <fmt/format.h>
#include <glib.h>
#include <unistd.h>

#include <cstdio>
#include <optional>

#include "app/app.h"
#include "backend/config/config.h"
#include "backend/image/memory.h"
#include "backend/image/work_slots.h"
#include "backend/stat/stat.h"
#include "cli/cli_context.h"
#include "cli/conversion.h"
#include "cli/inputs.h"
#include "cli/options.h"
#include "cli/run_settings.h"
#include "cli/skip.h"
#include "cli/watch.h"
#include "cli/work_list.h"

namespace {

using brevalo::cli::Exit;
using brevalo::cli::Options;

int Usage(const std::string& text) {
  fmt::print(stderr, "brevalo-cli: {}\n", text);
  return 2;
}

// Standard output sent elsewhere while it lives: loading the settings says
// "error" there when no settings file exists yet, which would spoil the
// JSON lines.
class QuietStdout {
 public:
  QuietStdout() {
    std::fflush(stdout);
    saved_ = dup(STDOUT_FILENO);
    int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0) {
      dup2(null, STDOUT_FILENO);
      close(null);
    }
  }
  ~QuietStdout() {
    std::fflush(stdout);
    if (saved_ >= 0) {
      dup2(saved_, STDOUT_FILENO);
      close(saved_);
    }
  }

 private:
  int saved_ = -1;
};

int ListPresets(const brevalo::config::App& settings) {
  for (const brevalo::config::Plans& plan : settings.Plans) {
    fmt::print("{}{}\n", plan.name, plan.enable ? " (active)" : "");
  }
  return 0;
}

// One run over `inputs`, skipping and stamping with --skip-unchanged.
int Convert(brevalo::App& app, brevalo::cli::CliContext& context,
            const Options& options, std::vector<brevalo::cli::Input> inputs) {
  brevalo::cli::Conversion conversion(app, context, isatty(STDERR_FILENO) == 1,
                                      options.json);
  if (options.shard) {
    conversion.SetShard(brevalo::cli::ParseShard(*options.shard)->Text());
  }
  std::optional<brevalo::cli::UnchangedFiles> done;
  if (options.skip_unchanged) {
    done.emplace(*app.config, inputs);
    conversion.unchanged = done->Unchanged();
    conversion.on_converted = [&](size_t index, const std::string& output) {
      if (brevalo::Status s = done->Stamp(index, output); !s) {
        fmt::print(stderr, "brevalo-cli: {}\n", s.error().text());
      }
    };
  }
  return conversion.Run(std::move(inputs));
}

}  // namespace

int main(int argc, char** argv) {
  brevalo::image::ReuseImageMemory();  // before any other thread starts
  auto parsed =
      brevalo::cli::ParseOptions(argc, argv, brevalo::ProductVersion());
  if (auto* exit = std::get_if<Exit>(&parsed)) {
    std::fputs(exit->text.c_str(), exit->status == 0 ? stdout : stderr);
    return exit->status;
  }
  const Options& options = std::get<Options>(parsed);
  // Before any thread starts, so that every thread leaves them to the watch.
  if (options.watch) brevalo::cli::BlockStopSignals();
  if (options.jobs) brevalo::image::SetWorkSlotCount(*options.jobs);

  std::unique_ptr<brevalo::App> app;
  {
    QuietStdout quiet;
    app = brevalo::CreateServices(
        options.no_stats ? brevalo::stat::Stat::NewUnsaved() : nullptr);
  }
  brevalo::cli::CliContext context;
  app->startup(&context);

  if (options.list_presets) return ListPresets(*app->config->Settings());

  auto settings = brevalo::cli::RunSettings(*app->config->Settings(), options);
  if (!settings) return Usage(settings.error().text());
  if (brevalo::cli::NeedsEngine(*settings) &&
      settings->LibvipsCmdPath.empty()) {
    // The window asks for the tool in its settings; here the one on the
    // search path serves when there is one.
    gchar* found = g_find_program_in_path("vips");
    if (!found) {
      return Usage(fmt::format(
          "format \"{}\" needs the vips tool (package libvips-tools): pass "
          "--vips PATH",
          settings->Target));
    }
    settings->LibvipsCmdPath = found;
    g_free(found);
  }
  if (!settings->OverwriteTarget && settings->OutDir.empty()) {
    return Usage("no output folder: pass --out DIR or --in-place");
  }
  app->config->Replace(*settings);

  if (options.watch) {
    return brevalo::cli::Watch({options.paths, options.settle}, *app->config,
                               [&](std::vector<brevalo::cli::Input> inputs) {
                                 return Convert(*app, context, options,
                                                std::move(inputs));
                               });
  }
  auto inputs = brevalo::cli::GatherInputs(options);
  if (!inputs) return Usage(inputs.error().text());
  if (options.dry_run) {
    brevalo::cli::PrintPlan(*app->config, *inputs, stdout);
    return 0;
  }
  return Convert(*app, context, options, std::move(*inputs));
}
