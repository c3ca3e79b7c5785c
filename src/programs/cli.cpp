// brevalo-cli: converts image files and folders from the command line with
// the window's settings, presets, pipeline and statistics (see --help).
#include <fmt/format.h>
#include <glib.h>
#include <unistd.h>

#include <cstdio>

#include "app/app.h"
#include "backend/config/config.h"
#include "backend/image/memory.h"
#include "backend/image/work_slots.h"
#include "backend/originals/keeper.h"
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

int ListPresets(const brevalo::config::App& settings) {
  for (const brevalo::config::Plans& plan : settings.Plans) {
    fmt::print("{}{}\n", plan.name, plan.enable ? " (active)" : "");
  }
  return 0;
}

// --undo-last: each restored source on standard output (or the report as
// JSON), each one that could not be restored on standard error; exit status
// 1 when any could not.
int UndoLast(brevalo::originals::Keeper& keeper, bool json) {
  const brevalo::originals::UndoReport report = keeper.Undo();
  if (json) {
    fmt::print("{}\n", report.ToJson().dump());
  } else {
    for (const std::string& path : report.restored) {
      fmt::print("restored {}\n", path);
    }
    if (report.restored.empty() && report.failed.empty()) {
      fmt::print(stderr, "brevalo-cli: nothing to undo\n");
    }
  }
  for (const auto& [path, cause] : report.failed) {
    fmt::print(stderr, "brevalo-cli: could not restore {}: {}\n", path, cause);
  }
  return report.failed.empty() ? 0 : 1;
}

// One run over `inputs`, leaving out with --skip-unchanged those whose
// outputs an earlier run stamped as done.
int Convert(brevalo::App& app, brevalo::cli::CliContext& context,
            const Options& options, std::vector<brevalo::cli::Input> inputs) {
  brevalo::cli::Conversion conversion(app, context, isatty(STDERR_FILENO) == 1,
                                      options.json);
  if (options.shard) {
    conversion.SetShard(brevalo::cli::ParseShard(*options.shard)->Text());
  }
  if (options.skip_unchanged) {
    conversion.unchanged =
        brevalo::cli::UnchangedFiles(*app.config, inputs).Unchanged();
  }
  const int status = conversion.Run(std::move(inputs));
  if (const int64_t refused = app.originals->TrashRefused(); refused > 0) {
    fmt::print(stderr,
               "brevalo-cli: no Trash for {} of the replaced sources: kept "
               "beside them as hidden backups (.NAME.brevalo-original)\n",
               refused);
  }
  return status;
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

  std::unique_ptr<brevalo::App> app = brevalo::CreateServices(
      options.no_stats ? brevalo::stat::Stat::NewUnsaved() : nullptr);
  // The window logs a damaged settings file; here the user is told.
  if (const auto& failure = app->config->StartFailure()) {
    fmt::print(stderr, "brevalo-cli: settings file {}: {}; {}\n", failure->path,
               failure->cause,
               failure->defaults
                   ? "using the defaults"
                   : "the settings that could not be read are left empty");
  }
  brevalo::cli::CliContext context;
  app->startup(&context);

  if (options.list_presets) return ListPresets(*app->config->Settings());
  if (options.undo_last) return UndoLast(*app->originals, options.json);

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
