/*
 * Checks how the text a page sends is parsed and turned into one call or a batch of calls.
 * ParseMessage comes first and gives a message with a body and a mark for too deep nesting;
 * TakeCall or TakeBatch then reads the calls from it or gives an error. Small helpers build nested
 * JSON to test the depth limit from both sides.
 */
#include "shell/bridge/request.h"

#include <gtest/gtest.h>

#include <string>

namespace brevalo::shell::bridge {
namespace {

using nlohmann::json;

// Lists(3) gives [[[]]]. The depth must be at least 1 for the text to be JSON.
std::string Lists(int depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}
// Objects(2) gives {"a":{"a":1}}, so the innermost value adds no level.
std::string Objects(int depth) {
  std::string text;
  for (int i = 0; i < depth; ++i) text += R"({"a":)";
  return text + "1" + std::string(depth, '}');
}

// The limit is 256 levels. The message object and Lists(255) make exactly 256 and are read;
// Lists(256) makes 257 and is refused. Objects(255) is refused as well, because the args list
// around it adds one more level. Missing args become an empty list, while a null that was sent
// stays null.
TEST(PageMessage, ReadsCallsAndRefusesWhatIsNotOne) {
  struct Case {
    std::string text;
    std::string error;  // "" when the call is read
    std::string name;
    json args;
  } cases[] = {
      {R"({"name":"a.B.C","args":[1,"x"]})", "", "a.B.C", {1, "x"}},
      {R"({"name":"a.B.C"})", "", "a.B.C", json::array()},
      // Passed on as sent; the bindings refuse what is not a list.
      {R"({"name":"a.B.C","args":null})", "", "a.B.C", nullptr},
      {R"({"name":5,"args":[]})", std::string(kNotACall), "", {}},
      {R"({"args":[]})", std::string(kNotACall), "", {}},
      {R"(["name"])", std::string(kNotACall), "", {}},
      {"{", std::string(kNotACall), "", {}},
      {"", std::string(kNotACall), "", {}},
      // The message object counts as one level.
      {R"({"name":"n","args":)" + Lists(255) + "}", "", "n",
       json::parse(Lists(255))},
      {R"({"name":"n","args":)" + Lists(256) + "}",
       std::string(kTooDeep),
       "",
       {}},
      {R"({"name":"n","args":[)" + Objects(255) + "]}",
       std::string(kTooDeep),
       "",
       {}},
      {R"({"name":"n","args":)" + Lists(100000) + "}",
       std::string(kTooDeep),
       "",
       {}},
      // Deep and not even JSON: still refused for its depth first.
      {R"({"name":"n","args":)" + std::string(100000, '['),
       std::string(kTooDeep),
       "",
       {}},
      // Brackets inside texts do not nest.
      {R"({"name":"n","args":[")" + std::string(1000, '[') + R"("]})",
       "",
       "n",
       {std::string(1000, '[')}},
  };
  for (const Case& c : cases) {
    // Cut short because some of the texts are over 100,000 characters long.
    SCOPED_TRACE(c.text.substr(0, 80));
    PageMessage message = ParseMessage(c.text);
    Result<CallRequest> call = TakeCall(message);
    if (!c.error.empty()) {
      ASSERT_FALSE(call);
      EXPECT_EQ(call.error().text(), c.error);
      continue;
    }
    ASSERT_TRUE(call) << call.error().text();
    EXPECT_EQ(call->name, c.name);
    EXPECT_EQ(call->args, c.args);
  }
}

TEST(PageMessage, KeepsTheTopLevelOfATooDeepMessage) {
  // The window's shell answers a refused call by its id.
  PageMessage message =
      ParseMessage(R"({"kind":"call","id":7,"args":)" + Lists(5000) + "}");
  // The message is marked too deep, yet its members outside the nested args can still be read.
  EXPECT_TRUE(message.too_deep);
  EXPECT_EQ(message.body.at("id"), 7);
  EXPECT_EQ(TextMember(message.body, "kind"), "call");
}

TEST(PageMessage, ReadsBatchesEntryByEntry) {
  PageMessage message = ParseMessage(
      R"({"calls":[{"name":"a.B.C","args":[1]},{"args":[]},7,{"name":"d.E.F"}]})");
  // Two layers of result: the outer one fails for the batch as a whole, the inner ones for single
  // entries.
  auto calls = TakeBatch(message);
  ASSERT_TRUE(calls) << calls.error().text();
  ASSERT_EQ(calls->size(), 4u);
  EXPECT_EQ((*calls)[0]->name, "a.B.C");
  EXPECT_EQ((*calls)[0]->args, json({1}));
  // A bad entry is refused on its own; its neighbours stand.
  EXPECT_EQ((*calls)[1].error().text(), kNotACall);
  // The entry is the bare number 7, which is not even an object.
  EXPECT_EQ((*calls)[2].error().text(), kNotACall);
  EXPECT_EQ((*calls)[3]->name, "d.E.F");
  EXPECT_EQ((*calls)[3]->args, json::array());

  std::string many = R"({"calls":[)";
  // The <= makes one call more than the limit allows.
  for (size_t i = 0; i <= kMaxBatchCalls; ++i)
    many += i == 0 ? R"({"name":"n"})" : R"(,{"name":"n"})";
  many += "]}";
  // Unlike a bad entry, one that is nested too deep refuses the whole batch, and so does one call
  // too many.
  struct Case {
    std::string text;
    std::string_view error;
  } refused[] = {
      {"not json", kNotABatch},
      {R"([{"name":"a.B.C"}])", kNotABatch},
      {R"({"calls":{"name":"a.B.C"}})", kNotABatch},
      {R"({"name":"a.B.C","args":[]})", kNotABatch},
      {R"({"calls":[{"name":"n","args":)" + Lists(300) + "}]}", kTooDeep},
      {many, kBatchTooLarge},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.text.substr(0, 60));
    PageMessage bad = ParseMessage(c.text);
    auto taken = TakeBatch(bad);
    ASSERT_FALSE(taken);
    EXPECT_EQ(taken.error().text(), c.error);
  }
  PageMessage empty = ParseMessage(R"({"calls":[]})");
  auto none = TakeBatch(empty);
  // A batch without calls is valid and gives an empty list, not an error.
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
}

TEST(PageMessage, TextMemberIsEmptyUnlessAText) {
  json body = json::parse(R"({"op":"quit","n":5,"o":{"op":"x"}})");
  EXPECT_EQ(TextMember(body, "op"), "quit");
  EXPECT_EQ(TextMember(body, "n"), "");
  EXPECT_EQ(TextMember(body, "missing"), "");
  // A body that is not an object gives an empty text as well, even if it is a list holding the
  // wanted name.
  EXPECT_EQ(TextMember(json::array({"op"}), "op"), "");
}

}  // namespace
}  // namespace brevalo::shell::bridge
