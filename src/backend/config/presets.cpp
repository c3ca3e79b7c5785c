/*
 * Turns a plan's filters, which carry their values as text, into typed JSON and writes them into
 * the settings tree. SwitchPlan is the outer step: it checks the index, decodes the plan, moves
 * the enable flag and calls ApplyPlan, which passes each named filter through FilterValue and then
 * PutAtName. ApplyPlan works on a copy and replaces its settings only once the whole plan has
 * decoded.
 */
#include "backend/config/presets.h"

#include <fmt/format.h>

#include <charconv>
#include <optional>

#include "backend/common/json_codec.h"
#include "backend/config/settings_schema.h"

namespace brevalo::config {
namespace {

// A text read as a number the way the pages write one: empty is 0.
std::optional<double> ReadNumber(const std::string& text) {
  if (text.empty()) return 0.0;
  double value = 0;
  auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be consumed: "12px" stops at the p and is refused.
  if (error != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

Result<nlohmann::json> FilterValue(const Filter& filter) {
  const std::string& args = filter.args;
  if (filter.argsType == "string") return nlohmann::json(args);
  if (filter.argsType == "int" || filter.argsType == "bool") {
    std::optional<double> number = ReadNumber(args);
    if (!number) {
      return Fail(fmt::format("preset value of {} is not a number: {}",
                              filter.name, args));
    }
    // A bool is written as a number: "0" and empty give false, "2" gives true, and the word "true"
    // has already failed above.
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

void PutAtName(nlohmann::json& settings, const std::string& name,
               nlohmann::json value) {
  // A scalar found here is dropped for an empty object, as a keyed lookup on a number or text
  // would throw.
  if (!settings.is_object()) settings = nlohmann::json::object();
  size_t dot = name.find('.');
  if (dot == std::string::npos) {
    settings[name] = std::move(value);
    return;
  }
  // For "a.b", operator[] adds a missing "a" as null, and the nested call makes it an object
  // holding "b".
  PutAtName(settings[name.substr(0, dot)], name.substr(dot + 1),
            std::move(value));
}

Status ApplyPlan(nlohmann::json& settings, const Plans& plan) {
  nlohmann::json next = settings;
  for (const Group& group : plan.groups) {
    for (const Filter& filter : group.filters) {
      if (filter.name.empty()) continue;
      Result<nlohmann::json> value = FilterValue(filter);
      if (!value) return Fail(value.error());
      PutAtName(next, filter.name, std::move(*value));
    }
  }
  settings = std::move(next);
  return {};
}

Result<nlohmann::json> SwitchPlan(nlohmann::json settings, int64_t index) {
  if (!settings.is_object() || !settings.contains("plans") ||
      !settings["plans"].is_array() || index < 0 ||
      index >= static_cast<int64_t>(settings["plans"].size())) {
    return Fail(fmt::format("switch preset: no preset at {}", index));
  }
  nlohmann::json& plans = settings["plans"];
  Plans plan;
  if (Status s = json::Decode(plans[index].dump(), plan); !s) {
    return Fail("switch preset: " + s.error().text());
  }
  // This must run before ApplyPlan, which replaces settings and leaves the plans reference
  // dangling. Entries that are not objects are skipped because indexing a number or text by key
  // would throw.
  for (size_t i = 0; i < plans.size(); ++i) {
    if (plans[i].is_object()) {
      plans[i]["enable"] = i == static_cast<size_t>(index);
    }
  }
  if (Status s = ApplyPlan(settings, plan); !s) {
    return Fail("switch preset \"" + plan.name + "\": " + s.error().text());
  }
  return settings;
}

}  // namespace brevalo::config
