// Conversions between JSON values on the wire and the parameter and result
// types of bound operations.
//
// Parameters a page can supply: std::string (a JSON string), integers (a JSON
// number with an integral value that fits), floating point (a JSON number),
// bool (a JSON boolean) and nlohmann::json (any value), by value or by const
// reference. Every other parameter type (a pointer or reference to a service,
// the shell context) is a backend reference that no JSON value can stand for:
// a call that needs one is always refused.
//
// Results: void and an empty Status give null; a failed Status or Result<T>
// makes the call fail with the failure's text; a value converts to JSON, where
// an empty std::vector gives null and an Error (which has no public members)
// gives an empty object.
#pragma once

#include <fmt/format.h>

#include <concepts>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "base/error.h"
#include "shell/bridge/outcome.h"

namespace brevalo::shell::bridge {

// --- Parameters -------------------------------------------------------------

// ArgType<P>: how a parameter of type P is filled from JSON. kFromPage tells
// whether a page can supply it at all; From returns the value or nullopt, and
// kExpected names what was expected for the refusal text.
template <typename T>
struct ArgType {
  static constexpr bool kFromPage = false;
};

template <>
struct ArgType<std::string> {
  static constexpr bool kFromPage = true;
  static constexpr const char* kExpected = "a string";
  static std::optional<std::string> From(const nlohmann::json& v) {
    if (!v.is_string()) return std::nullopt;
    return v.get<std::string>();
  }
};

template <>
struct ArgType<bool> {
  static constexpr bool kFromPage = true;
  static constexpr const char* kExpected = "true or false";
  static std::optional<bool> From(const nlohmann::json& v) {
    if (!v.is_boolean()) return std::nullopt;
    return v.get<bool>();
  }
};

template <std::integral T>
requires(!std::same_as<T, bool>) struct ArgType<T> {
  static constexpr bool kFromPage = true;
  static constexpr const char* kExpected = "an integer";
  static std::optional<T> From(const nlohmann::json& v) {
    using Limits = std::numeric_limits<T>;
    if (v.is_number_unsigned()) {
      auto u = v.get<uint64_t>();
      if (u > static_cast<uint64_t>(Limits::max())) return std::nullopt;
      return static_cast<T>(u);
    }
    if (v.is_number_integer()) {
      auto i = v.get<int64_t>();
      if (!std::in_range<T>(i)) return std::nullopt;
      return static_cast<T>(i);
    }
    if (v.is_number_float()) {
      // Pages have no integer type; 3.0 is an integer, 3.5 and 1e300 are not.
      // The range is checked before the cast: converting a double outside
      // int64_t (or NaN) is undefined.
      double d = v.get<double>();
      if (!(d >= -9.2e18 && d <= 9.2e18) ||
          d != static_cast<double>(static_cast<int64_t>(d))) {
        return std::nullopt;
      }
      auto i = static_cast<int64_t>(d);
      if (!std::in_range<T>(i)) return std::nullopt;
      return static_cast<T>(i);
    }
    return std::nullopt;
  }
};

template <std::floating_point T>
struct ArgType<T> {
  static constexpr bool kFromPage = true;
  static constexpr const char* kExpected = "a number";
  static std::optional<T> From(const nlohmann::json& v) {
    if (!v.is_number()) return std::nullopt;
    return v.get<T>();
  }
};

template <>
struct ArgType<nlohmann::json> {
  static constexpr bool kFromPage = true;
  static constexpr const char* kExpected = "a JSON value";
  static std::optional<nlohmann::json> From(const nlohmann::json& v) {
    return v;
  }
};

// A parameter is page-suppliable only when taken by value or by const
// reference; a pointer, or a reference to something the operation may change,
// is a backend reference.
template <typename P>
constexpr bool kFromPage =
    (!std::is_reference_v<P> ||
     std::is_const_v<std::remove_reference_t<
         P>>)&&ArgType<std::remove_cvref_t<P>>::kFromPage;

// The refusal text for argument `index` (0-based) of `name`.
template <typename P>
std::string ArgumentError(std::string_view name, size_t index,
                          const nlohmann::json& given) {
  if constexpr (kFromPage<P>) {
    return fmt::format("{}: argument {} must be {}, not {}", name, index + 1,
                       ArgType<std::remove_cvref_t<P>>::kExpected,
                       given.type_name());
  } else {
    return fmt::format(
        "{}: argument {} is a backend reference and cannot come from a page",
        name, index + 1);
  }
}

// --- Results ----------------------------------------------------------------

template <typename T>
nlohmann::json ToJson(const T& value);

template <typename T>
struct IsVector : std::false_type {};
template <typename T, typename A>
struct IsVector<std::vector<T, A>> : std::true_type {};

template <typename T>
nlohmann::json ToJson(const T& value) {
  if constexpr (std::same_as<T, Error>) {
    return nlohmann::json::object();
  } else if constexpr (IsVector<T>::value && !std::same_as<T, std::string>) {
    if (value.empty()) return nullptr;
    nlohmann::json list = nlohmann::json::array();
    for (const auto& element : value) list.push_back(ToJson(element));
    return list;
  } else {
    return nlohmann::json(value);
  }
}

template <typename T>
struct IsExpected : std::false_type {};
template <typename T>
struct IsExpected<std::expected<T, Error>> : std::true_type {};

// Turns whatever an operation returned into the call's outcome.
template <typename R>
CallOutcome ToOutcome(const R& returned) {
  if constexpr (IsExpected<R>::value) {
    if (!returned.has_value())
      return CallOutcome::Failed(returned.error().text());
    if constexpr (std::is_void_v<typename R::value_type>) {
      return CallOutcome::Ok(nullptr);
    } else {
      return CallOutcome::Ok(ToJson(*returned));
    }
  } else {
    return CallOutcome::Ok(ToJson(returned));
  }
}

}  // namespace brevalo::shell::bridge
