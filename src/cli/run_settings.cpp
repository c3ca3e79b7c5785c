#include "cli/run_settings.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <charconv>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "backend/common/json_codec.h"
#include "backend/config/settings_schema.h"
#include "backend/formats/registry.h"
#include "backend/look/target.h"

namespace brevalo::cli {
namespace {

// Puts value at a filter's path: "key" or "record.field".
void SetAtPath(nlohmann::json& object, const std::string& path,
               nlohmann::json value) {
  size_t dot = path.find('.');
  if (dot == std::string::npos) {
    object[path] = std::move(value);
    return;
  }
  nlohmann::json& record = object[path.substr(0, dot)];
  if (!record.is_object()) record = nlohmann::json::object();
  SetAtPath(record, path.substr(dot + 1), std::move(value));
}

// A text read as a number the way the window reads it: empty is 0.
std::optional<double> ReadNumber(const std::string& text) {
  if (text.empty()) return 0.0;
  double value = 0;
  auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

std::vector<std::string> PresetNames(const config::App& settings) {
  std::vector<std::string> names;
  for (const config::Plans& plan : settings.Plans) names.push_back(plan.name);
  return names;
}

Result<nlohmann::json> FilterValue(const config::Filter& filter) {
  const std::string& args = filter.args;
  if (filter.argsType == "string") return nlohmann::json(args);
  if (filter.argsType == "int" || filter.argsType == "bool") {
    std::optional<double> number = ReadNumber(args);
    if (!number) {
      return Fail(fmt::format("preset value of {} is not a number: {}",
                              filter.name, args));
    }
    if (filter.argsType == "bool") return nlohmann::json(*number != 0);
    if (*number == static_cast<int64_t>(*number)) {
      return nlohmann::json(static_cast<int64_t>(*number));
    }
    return nlohmann::json(*number);
  }
  if (filter.argsType == "json") {
    nlohmann::json value = nlohmann::json::parse(args, nullptr, false);
    if (value.is_discarded()) {
      return Fail(
          fmt::format("preset value of {} is not JSON: {}", filter.name, args));
    }
    return value;
  }
  return Fail(fmt::format("preset value of {} has an unknown type: {}",
                          filter.name, filter.argsType));
}

bool NeedsEngine(const config::App& settings) {
  if (settings.Lossless && settings.Target == "originType") return false;
  // Its candidates are the built-in route's own formats.
  if (settings.Target == look::kBestFormat) return false;
  const formats::Format* format = formats::ByName(settings.Target);
  return format == nullptr || format->encode != formats::Route::kBuiltIn;
}

Result<config::App> RunSettings(const config::App& settings,
                                const Options& options) {
  Result<std::string> encoded = json::Encode(settings);
  if (!encoded) return Fail(encoded.error());
  nlohmann::json record = nlohmann::json::parse(*encoded);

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
    for (const config::Group& group : plan->groups) {
      for (const config::Filter& filter : group.filters) {
        Result<nlohmann::json> value = FilterValue(filter);
        if (!value) return Fail(value.error());
        SetAtPath(record, filter.name, std::move(*value));
      }
    }
  }

  if (options.format) {
    SetAtPath(record, "target",
              *options.format == "original" ? "originType" : *options.format);
  }
  if (options.quality) {
    // The built-in encoders read "quality"; the engine reads the quality of
    // the target's option record (every record but GIF's has one); with
    // the original's format, of every target's.
    SetAtPath(record, "quality", *options.quality);
    const std::string target = record.value("target", "");
    for (const formats::Format& format : formats::All()) {
      if (!format.target || (target != format.name && target != "originType"))
        continue;
      const std::string key(format.option_key);
      if (record[key].contains("q"))
        SetAtPath(record, key + ".q", *options.quality);
    }
  }
  if (!options.sizes.empty()) {
    nlohmann::json sizes = nlohmann::json::array();
    for (const config::Size& size : options.sizes) {
      sizes.push_back({{"width", size.Width},
                       {"height", size.Height},
                       {"strategy", size.Strategy}});
    }
    SetAtPath(record, "sizes", std::move(sizes));
  }
  if (options.out) {
    SetAtPath(record, "outDir", *options.out);
    SetAtPath(record, "overwritetarget", false);
  }
  if (options.in_place) SetAtPath(record, "overwritetarget", true);
  if (options.prefix) SetAtPath(record, "prefix", *options.prefix);
  if (options.suffix) SetAtPath(record, "suffix", *options.suffix);
  if (options.vips) SetAtPath(record, "libvipscmdpath", *options.vips);
  if (options.metadata) SetAtPath(record, "metadata", *options.metadata);
  if (options.keep_dates) SetAtPath(record, "keepDates", true);
  if (options.first_frame) SetAtPath(record, "keepAnimations", false);
  if (options.originals) SetAtPath(record, "originals", *options.originals);
  if (options.lossless) SetAtPath(record, "lossless", true);
  if (options.max_bytes) SetAtPath(record, "maxBytes", *options.max_bytes);
  if (options.look) SetAtPath(record, "look", *options.look);
  if (options.candidates) SetAtPath(record, "candidates", *options.candidates);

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
  if (auto target = look::ParseTarget(result.Look); !target) {
    return Fail("the settings do not apply: " + target.error().text());
  }
  return result;
}

}  // namespace brevalo::cli
