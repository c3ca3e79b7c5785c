// Applying a conversion preset (a plan): every filter's value, decoded from
// its text by its type, put into the settings' JSON form under the filter's
// name. The window's preset switch and brevalo-cli's --preset both apply
// presets here, so a preset means the same in both.
//
// Thread safety: pure functions of their arguments.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "backend/config/settings.h"
#include "base/error.h"

namespace brevalo::config {

// The decoded value of a filter: "string" as is, "int" as a number (empty:
// 0), "bool" from a number (non-zero: true), "json" parsed. Fails on a value
// that does not read as its type, naming the filter.
Result<nlohmann::json> FilterValue(const Filter& filter);

// Puts `value` at a filter's name in `settings`: "key" is a member of the
// object, "record.field" a member of its record (made an object when it is
// not one).
void PutAtName(nlohmann::json& settings, const std::string& name,
               nlohmann::json value);

// `settings` with the values of every filter of `plan`, group by group and
// filter by filter in order. Fails at the first value that does not decode;
// `settings` is then unchanged.
Status ApplyPlan(nlohmann::json& settings, const Plans& plan);

// The settings' JSON form (as the pages hold it) with the plan at `index`
// made the only enabled one and its values applied. Fails when there is no
// plan at `index`, the plan is not a plan record, or a value does not apply.
Result<nlohmann::json> SwitchPlan(nlohmann::json settings, int64_t index);

}  // namespace brevalo::config
