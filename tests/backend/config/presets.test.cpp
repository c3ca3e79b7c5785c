/*
 * Checks how a preset's text values become typed JSON and how a chosen plan is written over a
 * settings copy. FilterValue converts one filter; SwitchPlan picks a plan by index, marks it as
 * the active one and returns new settings, while ApplyPlan writes a plan into the settings it is
 * given. A value that cannot be converted makes the whole operation fail, and its message travels
 * up from the filter to the switch.
 */
#include "backend/config/presets.h"

#include <gtest/gtest.h>

namespace brevalo::config {
namespace {

using nlohmann::json;

// Empty text is a valid zero or false, not an error. For "bool" any number other than zero is
// true; "-0.5" shows that the value is not cut to an integer first, which would make it 0 and so
// false.
TEST(PresetsTest, FilterValueByType) {
  struct Case {
    std::string type, args;
    json want;
  } cases[] = {
      {"string", "a b", "a b"},
      {"string", "", ""},
      {"int", "80", 80},
      {"int", "0.5", 0.5},
      {"int", "", 0},
      {"bool", "1", true},
      {"bool", "0", false},
      {"bool", "", false},
      {"bool", "2", true},
      {"bool", "-0.5", true},
      {"json", R"([{"width":800,"strategy":1}])",
       json::array({{{"width", 800}, {"strategy", 1}}})},
      {"json", "[]", json::array()},
  };
  for (const Case& c : cases) {
    Result<json> value = FilterValue({"k", c.type, c.args});
    ASSERT_TRUE(value) << c.type << " " << c.args;
    // JSON numbers compare by value, so 80 would also equal 80.0; the row does not fix which of
    // the two is stored.
    EXPECT_EQ(*value, c.want) << c.type << " " << c.args;
  }
}

// Each message carries the filter's name, and for bad numbers and bad JSON the offending text, so
// a damaged preset can be traced to one entry. A number followed by other characters, as in "8o",
// is refused as a whole.
TEST(PresetsTest, FilterValueFailsNamingTheFilter) {
  struct Case {
    std::string type, args, message;
  } cases[] = {
      {"int", "8o", "preset value of quality is not a number: 8o"},
      {"bool", "yes", "preset value of quality is not a number: yes"},
      {"json", "[1,", "preset value of quality is not JSON: [1,"},
      {"float", "1", "preset value of quality has an unknown type: float"},
  };
  for (const Case& c : cases) {
    Result<json> value = FilterValue({"quality", c.type, c.args});
    ASSERT_FALSE(value) << c.type;
    EXPECT_EQ(value.error().text(), c.message);
  }
}

// A settings copy as the pages hold it: two plans, the first active, and a
// key the record does not know, which a switch keeps.
json TwoPlans() {
  // Every "args" is text, whatever its type: the sizes list is JSON escaped inside a string and
  // gets parsed a second time. A dotted name such as "pngOption.q" addresses a field within a
  // record. No "jxlOption" exists at the top level, so the second plan has to create it.
  return json::parse(R"({
    "target": "originType", "quality": 80, "outDir": "/h/Brevalo",
    "pngOption": {"q": 75, "dither": 1}, "lossless": false,
    "plans": [
      {"isDefault": true, "enable": true, "name": "Default", "groups": [
        {"enable": true, "name": "convert-format", "filters": [
          {"name": "target", "argsType": "string", "args": "originType"},
          {"name": "quality", "argsType": "int", "args": "80"}]}]},
      {"enable": false, "name": "Web", "groups": [
        {"enable": true, "name": "convert-format", "filters": [
          {"name": "target", "argsType": "string", "args": "webp"},
          {"name": "quality", "argsType": "int", "args": "60"},
          {"name": "lossless", "argsType": "bool", "args": "1"},
          {"name": "pngOption.q", "argsType": "int", "args": "50"},
          {"name": "jxlOption.effort", "argsType": "int", "args": "7"}]},
        {"enable": true, "name": "generate-size", "filters": [
          {"name": "sizes", "argsType": "json",
           "args": "[{\"width\":800,\"height\":0,\"strategy\":1}]"}]},
        {"enable": true, "name": "save-as", "filters": [
          {"name": "outDir", "argsType": "string", "args": "/web"}]}]}]
  })");
}

TEST(PresetsTest, SwitchMakesOnePlanActiveAndWritesItsValues) {
  // Plans are counted from zero, so 1 is "Web".
  Result<json> web = SwitchPlan(TwoPlans(), 1);
  ASSERT_TRUE(web) << web.error().text();
  EXPECT_EQ((*web)["plans"][0]["enable"], false);
  EXPECT_EQ((*web)["plans"][1]["enable"], true);
  EXPECT_EQ((*web)["target"], "webp");
  EXPECT_EQ((*web)["quality"], 60);
  EXPECT_EQ((*web)["lossless"], true);
  EXPECT_EQ((*web)["outDir"], "/web");
  // A record field changes alone; a record the copy lacks is made.
  EXPECT_EQ((*web)["pngOption"], json({{"q", 50}, {"dither", 1}}));
  EXPECT_EQ((*web)["jxlOption"], json({{"effort", 7}}));
  EXPECT_EQ((*web)["sizes"],
            json::parse(R"([{"width":800,"height":0,"strategy":1}])"));

  // Back to the first: its values, and what it does not set stays.
  Result<json> back = SwitchPlan(*web, 0);
  ASSERT_TRUE(back);
  EXPECT_EQ((*back)["plans"][0]["enable"], true);
  EXPECT_EQ((*back)["plans"][1]["enable"], false);
  EXPECT_EQ((*back)["target"], "originType");
  EXPECT_EQ((*back)["quality"], 80);
  // The first plan has no "outDir" filter, so the folder from "Web" survives. Switching back is
  // not an undo.
  EXPECT_EQ((*back)["outDir"], "/web");
}

TEST(PresetsTest, SwitchRefusesWithoutChangingAnything) {
  // Two plans make 0 and 1 the valid positions; 2 is the first one past the end.
  EXPECT_EQ(SwitchPlan(TwoPlans(), 2).error().text(),
            "switch preset: no preset at 2");
  EXPECT_FALSE(SwitchPlan(TwoPlans(), -1));
  // Settings without a "plans" list are refused even at position 0.
  EXPECT_FALSE(SwitchPlan(json::object(), 0));

  json damaged = TwoPlans();
  // This is the "quality" filter of "Web", which follows a valid "target".
  damaged["plans"][1]["groups"][0]["filters"][1]["args"] = "sixty";
  EXPECT_EQ(SwitchPlan(damaged, 1).error().text(),
            "switch preset \"Web\": preset value of quality is not a number: "
            "sixty");

  // ApplyPlan leaves the settings as they were when a later value fails.
  json settings = TwoPlans();
  const json before = settings;
  // The good value comes first on purpose: writing filters one by one into the settings would
  // already have set "target" to "webp" when "sixty" fails, and the comparison below would catch
  // it.
  Plans plan{.name = "Web",
             .groups = {{.name = "convert-format",
                         .filters = {{"target", "string", "webp"},
                                     {"quality", "int", "sixty"}}}}};
  EXPECT_FALSE(ApplyPlan(settings, plan));
  EXPECT_EQ(settings, before);
}

}  // namespace
}  // namespace brevalo::config
