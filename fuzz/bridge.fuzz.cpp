// A page's call message through the bridge as both shells handle it: parse
// (with the nesting limit), the call's name and arguments, lookup, argument
// conversion and the refusals; the same text also read as a batch of calls
// (brevalo-serve's batch request), every entry invoked. Operations of every
// parameter kind are bound; the run checks that outside input never crashes,
// never nests past the limit, and that a refusal always carries a text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "backend/common/json_codec.h"
#include "base/error.h"
#include "fuzz_check.h"
#include "shell/bridge/bindings.h"
#include "shell/bridge/request.h"

namespace bridge = brevalo::shell::bridge;
using nlohmann::json;

namespace {

struct Service {
  int Count(int64_t n) { return static_cast<int>(n % 7); }
};

const bridge::Bindings& Table() {
  static Service service;
  static const bridge::Bindings table = [] {
    bridge::Bindings b;
    b.Add("main.App.Greet", [](const std::string& s) { return "hi " + s; });
    b.Add("stat.Stat.SetByteCount", [](int64_t) {});
    b.Add("test.T.Small", [](int n) { return n; });
    b.Add("test.T.Flags", [](bool b, double d) { return b ? d : -d; });
    b.Add("test.T.Any", [](const json& v) { return v.is_array(); });
    b.Add("config.Config.GetDest",
          [](const std::string& a, const std::string& b, const std::string& c,
             const std::string& d) { return a + b + c + d; });
    b.Add("config.Config.OnStartup", [](Service*, const std::string&) {});
    b.Add("image.FileManager.Convert", []() -> std::vector<brevalo::Error> {
      return {brevalo::Error("x")};
    });
    b.Add("image.FileManager.HandleFile",
          [](const std::string& s) -> brevalo::Status {
            if (s.empty()) return brevalo::Fail("empty");
            return {};
          });
    b.Add("test.T.Count", service, &Service::Count);
    return b;
  }();
  return table;
}

// The nesting depth of a value, without recursion.
int Depth(const json& value) {
  int deepest = 0;
  std::vector<std::pair<const json*, int>> stack{{&value, 1}};
  while (!stack.empty()) {
    auto [v, depth] = stack.back();
    stack.pop_back();
    if (!v->is_structured()) continue;
    deepest = std::max(deepest, depth);
    for (const json& child : *v) stack.push_back({&child, depth + 1});
  }
  return deepest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  bridge::PageMessage message = bridge::ParseMessage(text);
  FUZZ_CHECK(message.body.is_object() || message.body.is_null());
  FUZZ_CHECK(Depth(message.body) <= brevalo::json::kMaxDepth);
  // What the shells do with a message's parts: copy, write, read members.
  (void)bridge::DumpJson(message.body);
  json copy = message.body;
  (void)bridge::TextMember(copy, "kind");

  bridge::PageMessage as_batch = bridge::ParseMessage(text);
  auto batch = bridge::TakeBatch(as_batch);
  if (!batch) {
    FUZZ_CHECK(!batch.error().text().empty());
  } else {
    FUZZ_CHECK(!as_batch.too_deep);
    FUZZ_CHECK(batch->size() <= bridge::kMaxBatchCalls);
    for (auto& entry : *batch) {
      if (!entry) {
        FUZZ_CHECK(entry.error().text() == bridge::kNotACall);
        continue;
      }
      bridge::CallOutcome outcome = Table().Invoke(entry->name, entry->args);
      FUZZ_CHECK(outcome.ok() || !outcome.error.empty());
    }
  }

  auto call = bridge::TakeCall(message);
  if (!call) {
    FUZZ_CHECK(!call.error().text().empty());
    FUZZ_CHECK(!message.too_deep || call.error().text() == bridge::kTooDeep);
    return 0;
  }
  FUZZ_CHECK(!message.too_deep);
  bridge::CallOutcome outcome = Table().Invoke(call->name, call->args);
  if (outcome.status == bridge::CallStatus::kOk) {
    (void)bridge::DumpJson(outcome.result);
  } else {
    FUZZ_CHECK(!outcome.error.empty());
  }
  return 0;
}
