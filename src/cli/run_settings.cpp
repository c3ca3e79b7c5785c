/*
 * Builds the settings of one run by editing a JSON record instead of the struct: the saved
 * settings are encoded, a preset's values and then the options are written in by name, and the
 * record is decoded into a new config::App. A later write replaces an earlier one, so the order of
 * the steps is the order of precedence. The checks come after decoding, because only the combined
 * result shows whether the target, the engine path and the look fit together. The caller's
 * settings are left as they were.
 */
#include "cli/run_settings.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <nlohmann/json.hpp>

#include "backend/common/json_codec.h"
#include "backend/config/presets.h"
#include "backend/config/settings_schema.h"
#include "backend/formats/registry.h"
#include "backend/look/target.h"

namespace brevalo::cli {
std::vector<std::string> PresetNames(const config::App& settings) {
  std::vector<std::string> names;
  for (const config::Plans& plan : settings.Plans) names.push_back(plan.name);
  return names;
}

bool NeedsEngine(const config::App& settings) {
  if (settings.Lossless && settings.Target == "originType") return false;
  // Its candidates are the built-in route's own formats.
  if (settings.Target == look::kBestFormat) return false;
  // A name the registry does not know gives null and counts as the engine's, as does a format
  // whose encoding route is not the built-in one.
  const formats::Format* format = formats::ByName(settings.Target);
  return format == nullptr || format->encode != formats::Route::kBuiltIn;
}

Result<config::App> RunSettings(const config::App& settings,
                                const Options& options) {
  Result<std::string> encoded = json::Encode(settings);
  if (!encoded) return Fail(encoded.error());
  nlohmann::json record = nlohmann::json::parse(*encoded);

  // Must stay ahead of the options: with a preset that sets quality 60 and --quality 80, the run
  // uses 80.
  if (options.preset) {
    auto plan = std::ranges::find(settings.Plans, *options.preset,
                                  &config::Plans::name);
    if (plan == settings.Plans.end()) {
      std::vector<std::string> names = PresetNames(settings);
      return Fail(fmt::format(
          "no preset named \"{}\"; saved presets: {}", *options.preset,
          names.empty() ? std::string("none")
                        : fmt::format("\"{}\"", fmt::join(names, "\", \""))));
    }
    if (Status s = config::ApplyPlan(record, *plan); !s) {
      return Fail(s.error());
    }
  }

  // The command line says "original" where the settings say "originType".
  if (options.format) {
    config::PutAtName(
        record, "target",
        *options.format == "original" ? "originType" : *options.format);
  }
  if (options.quality) {
    // The built-in encoders read "quality"; the engine reads the quality of
    // the target's option record (every record but GIF's has one); with
    // the original's format, of every target's.
    config::PutAtName(record, "quality", *options.quality);
    // Read back from the record, so it is the target left by the preset and --format, and the
    // quality reaches that format's options instead of the saved one's.
    const std::string target = record.value("target", "");
    for (const formats::Format& format : formats::All()) {
      if (!format.target || (target != format.name && target != "originType"))
        continue;
      const std::string key(format.option_key);
      // Written only where a "q" already exists, so a format without a quality does not gain one.
      if (record[key].contains("q"))
        config::PutAtName(record, key + ".q", *options.quality);
    }
  }
  if (!options.sizes.empty()) {
    // The given sizes replace the saved list as a whole; they are not added to it.
    nlohmann::json sizes = nlohmann::json::array();
    for (const config::Size& size : options.sizes) {
      sizes.push_back({{"width", size.Width},
                       {"height", size.Height},
                       {"strategy", size.Strategy}});
    }
    config::PutAtName(record, "sizes", std::move(sizes));
  }
  // An output folder has no effect while sources are overwritten, so --out turns overwriting off.
  if (options.out) {
    config::PutAtName(record, "outDir", *options.out);
    config::PutAtName(record, "overwritetarget", false);
  }
  // Comes after --out, so if both are set, writing in place wins.
  if (options.in_place) config::PutAtName(record, "overwritetarget", true);
  // These test whether an option was given, not whether its value is empty, so an empty prefix can
  // replace a saved one.
  if (options.prefix) config::PutAtName(record, "prefix", *options.prefix);
  if (options.suffix) config::PutAtName(record, "suffix", *options.suffix);
  if (options.vips) config::PutAtName(record, "libvipscmdpath", *options.vips);
  if (options.metadata)
    config::PutAtName(record, "metadata", *options.metadata);
  // The flags work one way: without them the saved value stands. --first-frame is stored inverted,
  // as "keepAnimations" set to false.
  if (options.keep_dates) config::PutAtName(record, "keepDates", true);
  if (options.first_frame) config::PutAtName(record, "keepAnimations", false);
  if (options.originals)
    config::PutAtName(record, "originals", *options.originals);
  if (options.lossless) config::PutAtName(record, "lossless", true);
  if (options.max_bytes)
    config::PutAtName(record, "maxBytes", *options.max_bytes);
  if (options.look) config::PutAtName(record, "look", *options.look);
  if (options.candidates)
    config::PutAtName(record, "candidates", *options.candidates);

  // Decoding is where a value of the wrong kind shows up, and it comes back as a message to the
  // user.
  config::App result;
  if (Status s = json::Decode(record.dump(), result); !s) {
    return Fail("the settings do not apply: " + s.error().text());
  }
  // A damaged settings file may leave the format empty; nothing would be
  // written.
  const formats::Format* format = formats::ByName(result.Target);
  const bool best = result.Target == look::kBestFormat;
  if (result.Target != "originType" && !best &&
      (format == nullptr || !format->target)) {
    return Fail(fmt::format(
        "the settings name no output format (\"{}\"): pass --format FORMAT",
        result.Target));
  }
  // The engine writes at one quality: it has no search of its own (a
  // stored look is left unused there, as in the window).
  if (!result.LibvipsCmdPath.empty() &&
      (options.look || options.format == std::string(look::kBestFormat))) {
    return Fail(
        "a look and the format \"best\" are searched on the built-in route "
        "only: leave out --vips (or clear the preset's vips path)");
  }
  // Parsed only to refuse a malformed look before any file is converted; the result keeps the
  // text.
  if (auto target = look::ParseTarget(result.Look); !target) {
    return Fail("the settings do not apply: " + target.error().text());
  }
  return result;
}

}  // namespace brevalo::cli
