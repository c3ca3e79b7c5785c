/*
 * Builds one JSON document from the format table and from the compile-time row tables of the
 * settings. The row tables are tuples whose elements differ in type, so they are unpacked with
 * std::apply and each element is handled by a generic lambda. The ordered JSON type keeps keys as
 * they were inserted, so the order of the rows and of the statements here is the order in the
 * text.
 */
#include "backend/formats/description.h"

#include <nlohmann/json.hpp>

#include "backend/config/setting_rows.h"
#include "backend/config/settings_schema.h"
#include "backend/formats/registry.h"

namespace brevalo::formats {
namespace {

using Json = nlohmann::ordered_json;

std::string_view RouteName(Route route) {
  switch (route) {
    case Route::kBuiltIn:
      return "builtIn";
    case Route::kEngine:
      return "engine";
    case Route::kNone:
      // Leaves the switch for the shared return; with no default label, compilers can warn when a
      // new Route has no case.
      break;
  }
  return "none";
}

template <typename T>
constexpr std::string_view TypeName() {
  if constexpr (std::is_same_v<T, int64_t>) return "int";
  if constexpr (std::is_same_v<T, double>) return "real";
  if constexpr (std::is_same_v<T, bool>) return "bool";
  if constexpr (std::is_same_v<T, std::string>) return "text";
  // Whatever is none of the four types above is called "reals", so a new row type needs its own
  // line or it gets this name.
  return "reals";
}

// Rows: key, type, default, the range or choices the pages offer and, for
// an option record's (`options`), whether it reaches the tool and whether
// the built-in encoder reads it.
template <typename Rows>
Json DescribeRows(const Rows& table, bool options) {
  Json rows = Json::array();
  std::apply(
      [&](const auto&... row) {
        auto one = [&](const auto& r) {
          using T = typename std::decay_t<decltype(r)>::Type;
          Json out = {{"key", r.key}, {"type", TypeName<T>()}};
          if constexpr (std::is_same_v<T, std::optional<std::vector<double>>>) {
            // An optional list has no default to show: null stands for "not set", and r.def is not
            // read.
            out["default"] = nullptr;
          } else {
            out["default"] = r.def;
          }
          if (options) {
            out["tool"] = r.tool.form != imagetype::ToolForm::kNone;
            out["builtIn"] = r.built_in;
          }
          if (r.range.set) {
            // Three bare numbers become a JSON array, [min, max, step]. A row without a range or
            // choices gets no such key at all.
            out["range"] = {r.range.min, r.range.max, r.range.step};
          }
          if (!r.choices.empty()) {
            Json choices = Json::array();
            for (std::string_view c : r.choices) choices.push_back(c);
            out["choices"] = std::move(choices);
          }
          rows.push_back(std::move(out));
        };
        (one(row), ...);
      },
      table);
  return rows;
}

// Every option record the settings hold, by its settings key.
Json DescribeOptions() {
  Json options = Json::object();
  std::apply(
      [&](const auto&... field) {
        auto one = [&](const auto& f) {
          using T = typename std::decay_t<decltype(f)>::Type;
          // Only fields whose type has an OptionRows table are option records; the other settings
          // fields are passed over at compile time.
          if constexpr (requires { imagetype::OptionRows<T>::kRows; }) {
            options[std::string(f.key)] =
                DescribeRows(imagetype::OptionRows<T>::kRows, true);
          }
        };
        (one(field), ...);
      },
      json::JsonSchema<config::App>::kFields);
  return options;
}

}  // namespace

std::string Describe() {
  Json formats = Json::array();
  for (const Format& f : All()) {
    Json extensions = Json::array();
    for (std::string_view e : f.extensions) extensions.push_back(e);
    formats.push_back({{"name", f.name},
                       {"extensions", std::move(extensions)},
                       {"label", f.label},
                       {"decode", RouteName(f.decode)},
                       {"encode", RouteName(f.encode)},
                       {"listed", f.listed},
                       {"target", f.target},
                       {"losslessMode", f.quality.lossless_mode},
                       {"option", f.option_key}});
  }
  Json doc = {{"formats", std::move(formats)},
              {"settings", DescribeRows(config::SettingRows::kRows, false)},
              {"options", DescribeOptions()}};
  // Indented by two spaces. dump throws when a string is not valid UTF-8, so labels, keys and
  // choices must be UTF-8.
  return doc.dump(2) + "\n";
}

}  // namespace brevalo::formats
