// The outcome of one page call: a JSON value, a failure the operation
// returned, or a refusal by the bridge itself (an unknown name, a wrong number
// of arguments, an argument that does not convert). Refused calls never reach
// the operation.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <utility>

namespace brevalo::shell::bridge {

enum class CallStatus { kOk, kFailed, kRefused };

struct CallOutcome {
  CallStatus status = CallStatus::kOk;
  nlohmann::json result;  // kOk only; null for operations without a value
  std::string error;      // kFailed and kRefused: the text the page sees

  static CallOutcome Ok(nlohmann::json value) {
    return {CallStatus::kOk, std::move(value), {}};
  }
  static CallOutcome Failed(std::string text) {
    return {CallStatus::kFailed, nullptr, std::move(text)};
  }
  static CallOutcome Refused(std::string text) {
    return {CallStatus::kRefused, nullptr, std::move(text)};
  }
  bool ok() const { return status == CallStatus::kOk; }
};

// JSON text for the wire: compact, and tolerant of texts that are not valid
// UTF-8 (file names can be any bytes); those bytes become U+FFFD.
inline std::string DumpJson(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace brevalo::shell::bridge
