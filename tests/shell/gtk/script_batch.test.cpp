// Scripts gathered for the page: a flush is asked for once per burst, taken
// in order and in bounded slices, and the joined script runs every script
// even when one throws or ends in a line comment (run in JavaScriptCore).
#include "shell/gtk/script_batch.h"

#include <gtest/gtest.h>
#include <jsc/jsc.h>

#include <string>

namespace brevalo::shell::gtk {
namespace {

TEST(ScriptBatch, AsksForOneFlushPerBurstAndKeepsOrderAcrossSlices) {
  ScriptBatch batch;
  EXPECT_TRUE(batch.Add("a()"));
  for (const char* script : {"b()", "c()", "d()", "e()"}) {
    EXPECT_FALSE(batch.Add(script)) << script;
  }
  ScriptBatch::Taken first = batch.Take(2);
  EXPECT_NE(first.script.find("a()"), std::string::npos);
  EXPECT_LT(first.script.find("a()"), first.script.find("b()"));
  EXPECT_EQ(first.script.find("c()"), std::string::npos);
  EXPECT_TRUE(first.more);
  // Still scheduled: a script added now waits for the flushes under way.
  EXPECT_FALSE(batch.Add("f()"));

  ScriptBatch::Taken second = batch.Take(2);
  EXPECT_LT(second.script.find("c()"), second.script.find("d()"));
  EXPECT_TRUE(second.more);
  ScriptBatch::Taken last = batch.Take(2);
  EXPECT_LT(last.script.find("e()"), last.script.find("f()"));
  EXPECT_FALSE(last.more);

  // Drained: an empty take, and the next script asks for a new flush.
  EXPECT_TRUE(batch.Take(2).script.empty());
  EXPECT_TRUE(batch.Add("g()"));
}

TEST(ScriptBatch, EveryScriptRunsWhenAnEarlierOneThrows) {
  ScriptBatch batch;
  batch.Add("ran.push(1)");
  batch.Add("throw new Error('page handler failed')");
  batch.Add("ran.push(2) // a trailing comment");
  batch.Add("ran.push(3)");
  const std::string joined = batch.Take(10).script;

  JSCContext* context = jsc_context_new();
  g_object_unref(jsc_context_evaluate(
      context,
      "var ran = []; var errors = 0; var console = {error() { ++errors; }};",
      -1));
  g_object_unref(jsc_context_evaluate(context, joined.c_str(), -1));
  EXPECT_EQ(jsc_context_get_exception(context), nullptr);
  JSCValue* result = jsc_context_evaluate(
      context, "JSON.stringify({ran: ran, errors: errors})", -1);
  char* text = jsc_value_to_string(result);
  EXPECT_STREQ(text, R"({"ran":[1,2,3],"errors":1})");
  g_free(text);
  g_object_unref(result);
  g_object_unref(context);
}

}  // namespace
}  // namespace brevalo::shell::gtk
