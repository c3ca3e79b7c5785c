// The rows that describe a save option record, one per field:
//
//   {JSON key, member, default, tool option, range or choices}
//
// and whether the built-in encoder of the format reads it (BuiltIn(row)).
//
// Everything that knows an option reads these rows: the record's JSON
// encoding and decoding (a row is also a json::JsonField), the defaults of
// a fresh installation, the engine's argument builders and the description
// the pages are checked against. A record's rows are the specialisation
// OptionRows<R>::kRows, in the record's declaration order (the order of its
// JSON members).
//
// Thread safety: constants and pure functions.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "backend/common/json_codec.h"

namespace brevalo::imagetype {

// How a field's value becomes the tool's arguments.
enum class ToolForm {
  kNone,    // it never reaches the tool
  kNumber,  // "--name" and the integer in decimal, always
  kReal,    // "--name" and the shortest fixed-point form ("32", "0.5")
  kReal6,   // "--name" and fixed-point with six decimals ("1.000000")
  kSwitch,  // "--name" alone, only when true
  kText,    // "--name" and the text, only when not empty
};

// Where a field goes in the tool's arguments: its option name (also the
// marker looked for in the tool's help text), its form, and its place in
// the argument list (the tool's own order, not the record's).
struct ToolOption {
  std::string_view name;
  ToolForm form = ToolForm::kNone;
  int place = 0;
};

// The values the pages offer for a number.
struct Range {
  double min = 0;
  double max = 0;
  double step = 1;
  bool set = false;
};

// The type a default is written in: texts as views, a list of reals always
// absent.
template <typename T>
struct DefaultType {
  using type = T;
};
template <>
struct DefaultType<std::string> {
  using type = std::string_view;
};
template <>
struct DefaultType<std::optional<std::vector<double>>> {
  using type = std::nullopt_t;
};

template <typename R, typename T>
struct Option {
  using Record = R;
  using Type = T;
  std::string_view key;
  T R::*member;
  typename DefaultType<T>::type def;
  ToolOption tool = {};
  Range range = {};
  std::span<const std::string_view> choices = {};
  json::Omit omit = json::kAlwaysWrite;  // every option field is written
  // The built-in route's encoder of the format honours the field (the
  // engine reads what `tool` says). The pages keep the other fields of a
  // format the built-in route writes for the engine.
  bool built_in = false;
};

// Row builders, one per field type: Int("q", &R::Q, 75, Tool("Q", ...)).
template <typename R>
constexpr Option<R, int64_t> Int(std::string_view key, int64_t R::*member,
                                 int64_t def, ToolOption tool = {},
                                 Range range = {}) {
  return {key, member, def, tool, range};
}
template <typename R>
constexpr Option<R, double> Real(std::string_view key, double R::*member,
                                 double def, ToolOption tool = {},
                                 Range range = {}) {
  return {key, member, def, tool, range};
}
template <typename R>
constexpr Option<R, bool> Bool(std::string_view key, bool R::*member, bool def,
                               ToolOption tool = {}) {
  return {key, member, def, tool};
}
template <typename R>
constexpr Option<R, std::string> Text(
    std::string_view key, std::string R::*member, std::string_view def,
    ToolOption tool = {}, std::span<const std::string_view> choices = {}) {
  return {key, member, def, tool, {}, choices};
}
template <typename R>
constexpr Option<R, std::optional<std::vector<double>>> Reals(
    std::string_view key, std::optional<std::vector<double>> R::*member) {
  return {key, member, std::nullopt};
}

// The row, marked as read by the built-in encoder.
template <typename Row>
constexpr Row BuiltIn(Row row) {
  row.built_in = true;
  return row;
}

constexpr ToolOption Tool(std::string_view name, ToolForm form, int place) {
  return {name, form, place};
}
constexpr Range Between(double min, double max, double step = 1) {
  return {min, max, step, true};
}

// Specialised for every save option record.
template <typename R>
struct OptionRows;

// Every field of record that rows name, at its row's default.
template <typename R, typename Rows>
void SetFromRows(R& record, const Rows& rows) {
  std::apply(
      [&](const auto&... row) {
        auto one = [&](const auto& r) {
          using T = typename std::decay_t<decltype(r)>::Type;
          if constexpr (std::is_same_v<T, std::optional<std::vector<double>>>) {
            record.*(r.member) = std::nullopt;
          } else {
            record.*(r.member) = T(r.def);
          }
        };
        (one(row), ...);
      },
      rows);
}

// A fresh installation's record: every field at its row's default.
template <typename R>
R DefaultsFromRows() {
  R record;
  SetFromRows(record, OptionRows<R>::kRows);
  return record;
}

// Common choice lists.
inline constexpr std::string_view kKeepChoices[] = {
    "none", "exif:xmp:iptc:icc:other:all"};
inline constexpr std::string_view kSubsampleChoices[] = {"off", "on", "auto"};

}  // namespace brevalo::imagetype
