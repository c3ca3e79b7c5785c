// Reading the messages that pages send to the shells: a bound call ({"name":
// "config.Config.GetAppConfig", "args": [...]}) and the shells' own requests.
// Both shells (the window's script messages and brevalo-serve's HTTP bodies)
// read them here, so a page meets the same refusals on either.
//
// Lists and objects nested deeper than json::kMaxDepth levels are never
// built: copying, comparing and writing a parsed value recurse once per
// level, so a body of 90,000 nested lists would overflow the stack later.
// The parser itself does not recurse. Such a message is refused.
//
// Thread safety: plain functions of their arguments.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace brevalo::shell::bridge {

// The refusal texts, as a page sees them.
inline constexpr std::string_view kNotACall =
    "a call is a JSON object with a name and args";
inline constexpr std::string_view kTooDeep =
    "a message may nest lists and objects at most 256 levels deep";
inline constexpr std::string_view kNotABatch =
    "a batch is a JSON object with a list of calls";
inline constexpr size_t kMaxBatchCalls = 10000;
inline constexpr std::string_view kBatchTooLarge =
    "a batch may hold at most 10000 calls";

struct PageMessage {
  // A JSON object; null when the text is not JSON or not an object.
  nlohmann::json body;
  // Nesting beyond the limit was dropped from `body`; the message must be
  // refused (its top-level members, such as an id, are still there).
  bool too_deep = false;
};

PageMessage ParseMessage(std::string_view text);

struct CallRequest {
  std::string name;
  nlohmann::json args;  // as sent (an empty list when absent); the bindings
                        // refuse anything but a list
};

// The call a message asks for: "name" must be a text. The message is taken
// apart (its "args" are moved out). Fails with kTooDeep or kNotACall.
Result<CallRequest> TakeCall(PageMessage& message);

// The calls of a batch message ({"calls": [call, ...]}), in order, each read
// as TakeCall reads a message: an entry that is not a call is refused on its
// own and the others stand. The message is taken apart. Fails as a whole
// with kTooDeep, kNotABatch (not an object, no list of calls) or
// kBatchTooLarge (more than kMaxBatchCalls entries).
Result<std::vector<Result<CallRequest>>> TakeBatch(PageMessage& message);

// Member `key` of an object when it is a text, else "".
std::string TextMember(const nlohmann::json& object, std::string_view key);

}  // namespace brevalo::shell::bridge
