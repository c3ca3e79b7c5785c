// Table-driven JSON encoding and decoding of plain records.
//
// A record type R is described once, as data, by a specialisation of
// JsonSchema<R> that lists its fields in declaration order:
//
//   template <> struct JsonSchema<Filter> {
//     static constexpr std::string_view kName = "Filter";
//     static constexpr auto kFields = std::make_tuple(
//         JsonField<Filter, std::string>{"name", &Filter::name, kOmitEmpty},
//         ...);
//   };
//
// Encoding and decoding are derived from that table:
//
// Encoding is compact, with the fields in table order (or in ascending byte
// order of their keys when the schema sets kSortKeys). An empty list field is
// written as null; a field marked kOmitEmpty is left out when it is false, 0,
// empty text or an empty list. Reals are written in their shortest exact form
// (32.0 as 32, 0.5 as 0.5, 1e-7 as 1e-7); a real that is not finite makes the
// encoding fail. In texts "<", ">" and "&" are written as \u003c, \u003e and
// \u0026, and bytes that are not UTF-8 become U+FFFD.
//
// Decoding matches each member to the field whose key equals its name, or
// else equals it apart from ASCII letter case; other members are ignored and
// absent fields keep their value. JSON null leaves a field unchanged (a list
// becomes empty). A member whose value has the wrong type (a text for a
// number, a fraction or an out-of-range number for an integer) leaves its
// field unchanged, the other members are still taken, and the decode reports
// the first such mismatch as its failure.
//
// Supported field types: int64_t, std::optional<int64_t> (null when absent),
// double, bool, std::string (as text, or as bytes written in strict
// standard Base64 when the row says kBase64; empty bytes are null),
// std::optional<std::vector<double>> (null when absent), std::vector<T> of a
// record type, and any record type with a JsonSchema.
//
// Thread safety: pure functions.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/json_depth.h"

namespace brevalo::json {

enum Omit { kAlwaysWrite = 0, kOmitEmpty = 1 };
enum Form { kPlain = 0, kBase64 = 1 };

// One row of a record's table: the JSON key, the member, whether an empty
// value is left out, and (for a std::string of bytes) its form. `R` may be
// a base of the record the table is for.
template <typename R, typename T>
struct JsonField {
  using Record = R;
  using Type = T;
  std::string_view key;
  T R::*member;
  Omit omit = kAlwaysWrite;
  Form form = kPlain;
};

// Specialised for every record type that is encoded or decoded.
template <typename R>
struct JsonSchema;

template <typename T>
concept JsonRecord = requires {
  JsonSchema<T>::kFields;
};

// --- Low-level pieces (json_codec.cpp) ------------------------------------

// `text` as a JSON string literal, quotes included, with the escapes above.
std::string QuoteString(std::string_view text);
// The shortest text that reads back as `value`; fails when not finite.
Result<std::string> FormatReal(double value);
// Whether a and b are equal apart from ASCII letter case.
bool EqualFold(std::string_view a, std::string_view b);
// "string", "number", "object", ... for a decode failure text.
std::string_view TypeName(const nlohmann::ordered_json& value);
// Parses `text` as one JSON value; the failure is the parser's message, or
// "json: nesting deeper than 256 levels".
Result<nlohmann::ordered_json> Parse(std::string_view text);
// The failure of decoding `value` into something of type `want` at `path`
// ("" for the whole value).
Error TypeMismatch(const nlohmann::ordered_json& value, std::string_view path,
                   std::string_view want);
// Bytes as standard Base64 text, and back; the decode is strict (padding
// required, the text must be what encoding its result gives).
std::string Base64Encode(std::string_view bytes);
Result<std::string> Base64Decode(const std::string& text);

// --- Encoding --------------------------------------------------------------

namespace detail {

template <typename T>
struct IsVector : std::false_type {};
template <typename T>
struct IsVector<std::vector<T>> : std::true_type {};

template <typename T>
bool IsEmpty(const T& value) {
  if constexpr (std::is_same_v<T, bool>) {
    return !value;
  } else if constexpr (std::is_arithmetic_v<T>) {
    return value == 0;
  } else if constexpr (std::is_same_v<T, std::string> || IsVector<T>::value) {
    return value.empty();
  } else if constexpr (std::is_same_v<T, std::optional<std::vector<double>>>) {
    return !value.has_value() || value->empty();
  } else if constexpr (std::is_same_v<T, std::optional<int64_t>>) {
    return !value.has_value();
  } else {
    return false;  // records are never left out
  }
}

template <typename T>
Status EncodeValue(const T& value, std::string& out);

template <JsonRecord R>
Status EncodeRecord(const R& record, std::string& out) {
  // Each written member as key and encoded value, in table order.
  std::vector<std::pair<std::string_view, std::string>> members;
  Status status;
  std::apply(
      [&](const auto&... field) {
        auto one = [&](const auto& f) {
          if (!status) return;
          const auto& value = record.*(f.member);
          if (f.omit == kOmitEmpty && IsEmpty(value)) return;
          std::string encoded;
          if constexpr (requires { f.form; } &&
                        std::is_same_v<std::decay_t<decltype(value)>,
                                       std::string>) {
            if (f.form == kBase64) {
              encoded =
                  value.empty() ? "null" : QuoteString(Base64Encode(value));
              members.emplace_back(f.key, std::move(encoded));
              return;
            }
          }
          status = EncodeValue(value, encoded);
          members.emplace_back(f.key, std::move(encoded));
        };
        (one(field), ...);
      },
      JsonSchema<R>::kFields);
  if (!status) return status;
  if constexpr (requires { JsonSchema<R>::kSortKeys; }) {
    if (JsonSchema<R>::kSortKeys)
      std::sort(members.begin(), members.end(),
                [](const auto& a, const auto& b) { return a.first < b.first; });
  }
  out.push_back('{');
  for (size_t i = 0; i < members.size(); ++i) {
    if (i > 0) out.push_back(',');
    out += QuoteString(members[i].first);
    out.push_back(':');
    out += members[i].second;
  }
  out.push_back('}');
  return {};
}

template <typename T>
Status EncodeList(const std::vector<T>& list, std::string& out) {
  out.push_back('[');
  for (size_t i = 0; i < list.size(); ++i) {
    if (i > 0) out.push_back(',');
    if (Status s = EncodeValue(list[i], out); !s) return s;
  }
  out.push_back(']');
  return {};
}

template <typename T>
Status EncodeValue(const T& value, std::string& out) {
  if constexpr (std::is_same_v<T, bool>) {
    out += value ? "true" : "false";
  } else if constexpr (std::is_same_v<T, int64_t>) {
    out += std::to_string(value);
  } else if constexpr (std::is_same_v<T, std::optional<int64_t>>) {
    out += value ? std::to_string(*value) : "null";
  } else if constexpr (std::is_same_v<T, double>) {
    Result<std::string> text = FormatReal(value);
    if (!text) return Fail(text.error());
    out += *text;
  } else if constexpr (std::is_same_v<T, std::string>) {
    out += QuoteString(value);
  } else if constexpr (std::is_same_v<T, std::optional<std::vector<double>>>) {
    if (!value) {
      out += "null";
    } else {
      return EncodeList(*value, out);
    }
  } else if constexpr (IsVector<T>::value) {
    if (value.empty()) {
      out += "null";
    } else {
      return EncodeList(value, out);
    }
  } else {
    return EncodeRecord(value, out);
  }
  return {};
}

}  // namespace detail

// The record as compact JSON text.
template <JsonRecord R>
Result<std::string> Encode(const R& record) {
  std::string out;
  if (Status s = detail::EncodeRecord(record, out); !s) return Fail(s.error());
  return out;
}

// --- Decoding --------------------------------------------------------------

namespace detail {

// Remembers the first mismatch of a decode.
struct DecodeState {
  std::optional<Error> first_error;
  void Mismatch(const nlohmann::ordered_json& value, std::string_view path,
                std::string_view want);
};

template <typename T>
void DecodeValue(const nlohmann::ordered_json& in, T& out,
                 const std::string& path, DecodeState& state);

// Bytes from Base64 text; null leaves them unchanged.
void DecodeBase64(const nlohmann::ordered_json& in, std::string& out,
                  const std::string& path, DecodeState& state);

template <JsonRecord R>
void DecodeRecord(const nlohmann::ordered_json& in, R& out,
                  const std::string& path, DecodeState& state) {
  for (const auto& [name, value] : in.items()) {
    // An exact key match wins over a match apart from letter case.
    bool matched = false;
    for (int pass = 0; pass < 2 && !matched; ++pass) {
      std::apply(
          [&](const auto&... field) {
            auto one = [&](const auto& f) {
              if (matched) return;
              if (pass == 0 ? f.key != name : !EqualFold(f.key, name)) return;
              matched = true;
              std::string sub = path.empty() ? std::string(f.key)
                                             : path + "." + std::string(f.key);
              auto& member = out.*(f.member);
              if constexpr (requires { f.form; } &&
                            std::is_same_v<std::decay_t<decltype(member)>,
                                           std::string>) {
                if (f.form == kBase64) {
                  DecodeBase64(value, member, sub, state);
                  return;
                }
              }
              DecodeValue(value, member, sub, state);
            };
            (one(field), ...);
          },
          JsonSchema<R>::kFields);
    }
  }
}

template <typename T>
void DecodeList(const nlohmann::ordered_json& in, std::vector<T>& out,
                const std::string& path, DecodeState& state) {
  std::vector<T> list(in.size());
  for (size_t i = 0; i < in.size(); ++i)
    DecodeValue(in[i], list[i], path, state);
  out = std::move(list);
}

template <typename T>
void DecodeValue(const nlohmann::ordered_json& in, T& out,
                 const std::string& path, DecodeState& state) {
  if (in.is_null()) {
    if constexpr (IsVector<T>::value) out.clear();
    if constexpr (std::is_same_v<T, std::optional<std::vector<double>>> ||
                  std::is_same_v<T, std::optional<int64_t>>)
      out.reset();
    return;
  }
  if constexpr (std::is_same_v<T, bool>) {
    if (!in.is_boolean()) return state.Mismatch(in, path, "bool");
    out = in.get<bool>();
  } else if constexpr (std::is_same_v<T, int64_t>) {
    if (in.is_number_unsigned()) {
      if (in.get<uint64_t>() > uint64_t(INT64_MAX))
        return state.Mismatch(in, path, "int64");
      out = static_cast<int64_t>(in.get<uint64_t>());
    } else if (in.is_number_integer()) {
      out = in.get<int64_t>();
    } else {
      return state.Mismatch(in, path, "int64");
    }
  } else if constexpr (std::is_same_v<T, std::optional<int64_t>>) {
    int64_t value = 0;
    if (!(in.is_number_integer() &&
          (!in.is_number_unsigned() ||
           in.get<uint64_t>() <= uint64_t(INT64_MAX)))) {
      return state.Mismatch(in, path, "int64");
    }
    DecodeValue(in, value, path, state);
    out = value;
  } else if constexpr (std::is_same_v<T, double>) {
    if (!in.is_number() || !std::isfinite(in.get<double>()))
      return state.Mismatch(in, path, "float64");
    out = in.get<double>();
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (!in.is_string()) return state.Mismatch(in, path, "string");
    out = in.get<std::string>();
  } else if constexpr (std::is_same_v<T, std::optional<std::vector<double>>>) {
    if (!in.is_array()) return state.Mismatch(in, path, "[]float64");
    std::vector<double> list;
    DecodeList(in, list, path, state);
    out = std::move(list);
  } else if constexpr (IsVector<T>::value) {
    if (!in.is_array()) return state.Mismatch(in, path, "list");
    DecodeList(in, out, path, state);
  } else {
    if (!in.is_object()) return state.Mismatch(in, path, JsonSchema<T>::kName);
    DecodeRecord(in, out, path, state);
  }
}

}  // namespace detail

// Decodes a parsed JSON value into `out` (see the rules above). A value that
// is not an object is a failure and leaves `out` unchanged.
template <JsonRecord R>
Status DecodeInto(const nlohmann::ordered_json& in, R& out) {
  if (!in.is_object()) return Fail(TypeMismatch(in, "", JsonSchema<R>::kName));
  detail::DecodeState state;
  detail::DecodeRecord(in, out, "", state);
  if (state.first_error) return Fail(*state.first_error);
  return {};
}

// Parses `text` and decodes it into `out`. When `is_object` is given it is set
// to whether the text was a JSON object, that is, whether `out` was decoded
// into at all (a failure with *is_object true is a type mismatch of some
// member; the others were taken).
template <JsonRecord R>
Status Decode(std::string_view text, R& out, bool* is_object = nullptr) {
  if (is_object) *is_object = false;
  Result<nlohmann::ordered_json> parsed = Parse(text);
  if (!parsed) return Fail(parsed.error());
  if (is_object) *is_object = parsed->is_object();
  return DecodeInto(*parsed, out);
}

}  // namespace brevalo::json
