/*
 * Turns page text into calls in two steps: ParseMessage parses it once, then TakeCall or TakeBatch
 * takes the calls out of the parsed body. Both test too_deep first, because such a body has parts
 * missing. Both read a call through TakeCallFrom, so single and batched calls meet the same
 * checks.
 */
#include "shell/bridge/request.h"

#include "base/json_depth.h"

namespace brevalo::shell::bridge {

using nlohmann::json;

PageMessage ParseMessage(std::string_view text) {
  PageMessage message;
  // Returning false for the start of a list or object drops it, and the
  // parser then builds nothing inside it.
  json::parser_callback_t limit = [&message](int depth,
                                             json::parse_event_t event, json&) {
    // The outermost object or list starts at depth 0, so exactly kMaxDepth levels pass and the
    // next one is dropped.
    if ((event == json::parse_event_t::array_start ||
         event == json::parse_event_t::object_start) &&
        depth >= brevalo::json::kMaxDepth) {
      message.too_deep = true;
      return false;
    }
    return true;
  };
  message.body = json::parse(text, limit, /*allow_exceptions=*/false);
  // With exceptions off, a failed parse gives a discarded value, which is not an object either and
  // so also becomes null.
  if (!message.body.is_object()) message.body = nullptr;
  return message;
}

namespace {

Result<CallRequest> TakeCallFrom(json& body) {
  if (!body.is_object()) return Fail(std::string(kNotACall));
  auto name = body.find("name");
  if (name == body.end() || !name->is_string())
    return Fail(std::string(kNotACall));
  CallRequest call{name->get<std::string>(), json::array()};
  if (auto args = body.find("args"); args != body.end())
    call.args = std::move(*args);
  return call;
}

}  // namespace

Result<CallRequest> TakeCall(PageMessage& message) {
  if (message.too_deep) return Fail(std::string(kTooDeep));
  return TakeCallFrom(message.body);
}

Result<std::vector<Result<CallRequest>>> TakeBatch(PageMessage& message) {
  if (message.too_deep) return Fail(std::string(kTooDeep));
  if (!message.body.is_object()) return Fail(std::string(kNotABatch));
  auto calls = message.body.find("calls");
  if (calls == message.body.end() || !calls->is_array())
    return Fail(std::string(kNotABatch));
  if (calls->size() > kMaxBatchCalls) return Fail(std::string(kBatchTooLarge));
  std::vector<Result<CallRequest>> taken;
  taken.reserve(calls->size());
  for (json& entry : *calls) taken.push_back(TakeCallFrom(entry));
  return taken;
}

// A missing member, a member of another type and an empty text all read the same to the caller.
std::string TextMember(const json& object, std::string_view key) {
  if (!object.is_object()) return "";
  auto member = object.find(key);
  if (member == object.end() || !member->is_string()) return "";
  return member->get<std::string>();
}

}  // namespace brevalo::shell::bridge
