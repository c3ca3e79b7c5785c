/*
 * Checks how C++ methods and lambdas are bound to names and called with JSON arguments. A small
 * service offers methods with varied parameters and results, MakeBindings registers them, and one
 * parameterized test invokes each table row on a fresh service. A row gives the expected status,
 * then the JSON result or the exact error text, and says whether the operation may be reached. A
 * counter raised inside some of the methods shows whether a refused call ran after all.
 */
#include "shell/bridge/bindings.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

#include "base/context.h"
#include "base/error.h"

namespace brevalo::shell::bridge {
namespace {

using nlohmann::json;

// A service shaped like the bound ones: every kind of parameter and result.
class Service {
 public:
  std::string Echo(const std::string& text) const { return text; }
  int64_t Add(int64_t a, int64_t b) { return a + b; }
  // A void method still has to give the caller a result, which the table expects to be null.
  void Touch() { ++touched; }
  Status Check(bool ok) {
    // Counted before ok is looked at, so a check that fails still counts as having run.
    ++touched;
    if (!ok) return Fail("check failed: not ok");
    return {};
  }
  Result<std::string> Find(const std::string& name) {
    if (name.empty()) return Fail("nothing to find");
    return "found " + name;
  }
  std::vector<std::string> List(int64_t n) {
    // n must not be negative: the cast would turn -1 into the largest size_t. The table passes 2
    // and 0.
    return std::vector<std::string>(static_cast<size_t>(n), "x");
  }
  // The text "hidden" must not show up in the result: for n = 2 the table expects two empty
  // objects.
  std::vector<Error> Errors(int64_t n) {
    return std::vector<Error>(static_cast<size_t>(n), Error("hidden"));
  }
  // Holds a null member on purpose: the table expects "a" to be kept with its null, not dropped.
  json Object() const { return {{"b", 1}, {"a", nullptr}}; }
  void SetContext(ShellContext* ctx) {
    // Raised so that a call which got past the refusal of the pointer argument would be noticed.
    ++touched;
    (void)ctx;
  }
  Status OnStartup(ShellContext* ctx, const std::string&) {
    ++touched;
    (void)ctx;
    return {};
  }
  // Invoke has to catch this and report it as a failure, "internal error: boom", instead of
  // letting it reach the caller.
  std::string Throws() { throw std::runtime_error("boom"); }

  std::atomic<int> touched{0};
};

// The service must outlive the bindings: its atomic member makes it impossible to copy, so they
// can only refer to s.
Bindings MakeBindings(Service& s) {
  Bindings b;
  b.Add("test.Service.Echo", s, &Service::Echo);
  b.Add("test.Service.Add", s, &Service::Add);
  b.Add("test.Service.Touch", s, &Service::Touch);
  b.Add("test.Service.Check", s, &Service::Check);
  b.Add("test.Service.Find", s, &Service::Find);
  b.Add("test.Service.List", s, &Service::List);
  b.Add("test.Service.Errors", s, &Service::Errors);
  b.Add("test.Service.Object", s, &Service::Object);
  b.Add("test.Service.SetContext", s, &Service::SetContext);
  b.Add("test.Service.OnStartup", s, &Service::OnStartup);
  b.Add("test.Service.Throws", s, &Service::Throws);
  // A callable can be bound without an object. The 32-bit parameter gives the table a narrower
  // integer range to test than the 64-bit ones of Add.
  b.Add("test.Lambda.Scale", [](double x, int32_t by) { return x * by; });
  return b;
}

struct Case {
  std::string name;
  json args;
  // kFailed means that the operation ran and returned an error or threw; kRefused means that the
  // name or the arguments were turned down before it could run.
  CallStatus status;
  json result;        // kOk
  std::string error;  // kFailed, kRefused
  // Checked only when false, and then touched must still be 0. Echo, Add and the lambda do not
  // raise the counter, so their rows rest on the status and the error text.
  bool reaches_operation;
};

class BindingsTest : public ::testing::TestWithParam<Case> {};

TEST_P(BindingsTest, ConvertsArgumentsAndResults) {
  const Case& c = GetParam();
  Service service;
  Bindings bindings = MakeBindings(service);
  CallOutcome outcome = bindings.Invoke(c.name, c.args);
  // The error is printed along with a mismatch, so a row that is refused unexpectedly shows the
  // reason.
  EXPECT_EQ(outcome.status, c.status) << outcome.error;
  if (c.status == CallStatus::kOk) {
    EXPECT_EQ(outcome.result, c.result);
  } else {
    // The result is not compared here; the nullptr in the failing rows only fills the column.
    EXPECT_EQ(outcome.error, c.error);
  }
  if (!c.reaches_operation) {
    EXPECT_EQ(service.touched, 0);
  }
}

constexpr auto kOk = CallStatus::kOk;
constexpr auto kFailed = CallStatus::kFailed;
constexpr auto kRefused = CallStatus::kRefused;

// In the args column, {"hi"} is a list with one text and {{"hi"}} a list inside a list, which Echo
// refuses as an array. No arguments must be written json::array(), since empty braces would make a
// null. An integer may arrive as 3.0, but 2.5 has a fraction, 1e30 is beyond 64 bits and
// 4294967296, which is 2^32, is beyond 32 bits. The number of arguments is checked before their
// types: OnStartup with a single null is refused for its count, not for the backend reference.
INSTANTIATE_TEST_SUITE_P(
    Table, BindingsTest,
    ::testing::Values(
        // Values.
        Case{"test.Service.Echo", {"hi"}, kOk, "hi", "", true},
        Case{"test.Service.Add", {2, -5}, kOk, -3, "", true},
        Case{"test.Service.Add", {3.0, 1}, kOk, 4, "", true},
        Case{"test.Service.Object",
             json::array(),
             kOk,
             {{"a", nullptr}, {"b", 1}},
             "",
             true},
        Case{"test.Lambda.Scale", {1.5, 2}, kOk, 3.0, "", true},
        // Nothing, or an empty failure indicator: null.
        Case{"test.Service.Touch", json::array(), kOk, nullptr, "", true},
        Case{"test.Service.Check", {true}, kOk, nullptr, "", true},
        Case{"test.Service.Find", {"a"}, kOk, "found a", "", true},
        // Lists: empty ones are null; failures have no readable members.
        Case{"test.Service.List", {2}, kOk, {"x", "x"}, "", true},
        Case{"test.Service.List", {0}, kOk, nullptr, "", true},
        Case{"test.Service.Errors",
             {2},
             kOk,
             json::array({json::object(), json::object()}),
             "",
             true},
        Case{"test.Service.Errors", {0}, kOk, nullptr, "", true},
        // A failure the operation returns.
        Case{"test.Service.Check",
             {false},
             kFailed,
             nullptr,
             "check failed: not ok",
             true},
        Case{"test.Service.Find",
             {""},
             kFailed,
             nullptr,
             "nothing to find",
             true},
        Case{"test.Service.Throws", json::array(), kFailed, nullptr,
             "internal error: boom", true},
        // Refusals: the operation never runs.
        Case{"test.Service.Touch",
             {1},
             kRefused,
             nullptr,
             "test.Service.Touch: expects 0 arguments, got 1",
             false},
        Case{"test.Service.Check", json::array(), kRefused, nullptr,
             "test.Service.Check: expects 1 argument, got 0", false},
        Case{"test.Service.Check",
             {"yes"},
             kRefused,
             nullptr,
             "test.Service.Check: argument 1 must be true or false, not "
             "string",
             false},
        Case{"test.Service.Echo",
             {7},
             kRefused,
             nullptr,
             "test.Service.Echo: argument 1 must be a string, not number",
             false},
        Case{"test.Service.Add",
             {1, 2.5},
             kRefused,
             nullptr,
             "test.Service.Add: argument 2 must be an integer, not number",
             false},
        Case{"test.Service.Add",
             {1, 1e30},
             kRefused,
             nullptr,
             "test.Service.Add: argument 2 must be an integer, not number",
             false},
        Case{"test.Service.Add",
             {nullptr, 1},
             kRefused,
             nullptr,
             "test.Service.Add: argument 1 must be an integer, not null",
             false},
        Case{"test.Lambda.Scale",
             {1, 4294967296},
             kRefused,
             nullptr,
             "test.Lambda.Scale: argument 2 must be an integer, not number",
             false},
        Case{"test.Service.Echo",
             {{"hi"}},
             kRefused,
             nullptr,
             "test.Service.Echo: argument 1 must be a string, not array",
             false},
        Case{"test.Service.Echo", json::object(), kRefused, nullptr,
             "test.Service.Echo: the arguments must be a list", false},
        // Backend references can never come from a page.
        Case{"test.Service.SetContext",
             {nullptr},
             kRefused,
             nullptr,
             "test.Service.SetContext: argument 1 is a backend reference "
             "and cannot come from a page",
             false},
        Case{"test.Service.OnStartup",
             {{{"any", 1}}, "bytes"},
             kRefused,
             nullptr,
             "test.Service.OnStartup: argument 1 is a backend reference and "
             "cannot come from a page",
             false},
        Case{"test.Service.OnStartup",
             {nullptr},
             kRefused,
             nullptr,
             "test.Service.OnStartup: expects 2 arguments, got 1",
             false},
        Case{"test.Service.Nothing", json::array(), kRefused, nullptr,
             "no bound operation is named \"test.Service.Nothing\"", false}));

TEST(Bindings, ListsWhatIsBound) {
  Service service;
  Bindings bindings = MakeBindings(service);
  EXPECT_TRUE(bindings.Has("test.Service.Echo"));
  // Names are matched with their case: only the first letter of the method differs here.
  EXPECT_FALSE(bindings.Has("test.Service.echo"));
  // Eleven methods and one lambda. A binding added to MakeBindings changes this number.
  EXPECT_EQ(bindings.Names().size(), 12u);
}

}  // namespace
}  // namespace brevalo::shell::bridge
