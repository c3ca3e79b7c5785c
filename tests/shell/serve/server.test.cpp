/*
 * Runs a real server on a free local port and talks to it over HTTP, then tests the event frames
 * and streams alone. Behind the access check, calls and batches go to the bridge, event streams to
 * the hub, shell requests to the hooks, and other paths to the assets or their fallback. The
 * fixture starts the bridge, binds, then starts the server. Wait operations block on one shared
 * promise, so a test can hold calls open until Release, which teardown calls before Stop.
 */
#include "shell/serve/server.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "shell/bridge/request.h"
#include "shell/serve/access.h"

// Declared by hand, as no included header is named for it; C linkage has to match the definition
// or the link fails. It supplies the pages that assets_ serves.
extern "C" GResource* brevalo_test_pages_get_resource(void);

namespace brevalo::shell::serve {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// Stands behind the assets as the fallback. It answers with the method and path it was given, so a
// test sees exactly what reached it, and a path ending in ".missing" gets 400 to show that the
// status is passed on too.
class EchoPath final : public HttpHandler {
 public:
  void ServeHTTP(HttpResponseWriter& response,
                 const HttpRequest& request) override {
    response.WriteHeader(request.path.ends_with(".missing") ? 400 : 200);
    (void)response.Write(request.method + " " + request.path);
  }
};

// Builds the operations the tests call. `events` and `waiting` are captured by reference and must
// outlive the bridge that holds the bindings; `released` is captured as a copy that shares the
// promise's state.
bridge::Bindings TestBindings(EventHub& events,
                              std::shared_future<void> released,
                              std::atomic<int>& waiting) {
  bridge::Bindings b;
  // The counter rises before the wait, so a test that sees waiting_ reach a number knows that this
  // many calls are inside the operation.
  b.Add("test.Service.Wait", [released, &waiting] {
    ++waiting;
    released.wait();
  });
  b.Add("test.Service.Echo", [](const std::string& s) { return s; });
  b.Add("test.Service.Fail", []() -> Status { return Fail("it failed"); });
  b.Add("test.Service.Emit", [&events](const std::string& name) {
    events.Publish(name, {{"n", 1}});
  });
  return b;
}

class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Port 0 lets the system choose a free port, so port() is read only after Bind. A failed Bind
    // ends SetUp before the server starts.
    bridge_.StartUp([] {});
    ASSERT_TRUE(server_.Bind(0));
    server_.Start();
    host_ = "127.0.0.1:" + std::to_string(server_.port());
  }
  // Releases first, so that no Wait call is still blocked when the server stops, even if a failed
  // ASSERT ended the test before its own Release.
  void TearDown() override {
    Release();
    server_.Stop();
  }
  // Tests and TearDown both call this. A second set_value on the same promise would throw, so
  // call_once lets just the first through.
  void Release() {
    std::call_once(released_once_, [this] { release_.set_value(); });
  }

  // Returns a new client, and so a connection of its own, for each use. Tests whose calls stay
  // open longer than 5 seconds raise the read timeout on their copy.
  httplib::Client Client() {
    httplib::Client client("127.0.0.1", server_.port());
    client.set_read_timeout(5s);
    return client;
  }
  httplib::Headers Authorised() { return {{"X-Brevalo-Token", token_}}; }

  httplib::Result Call(const json& body) {
    return Client().Post("/__bridge/call", Authorised(), body.dump(),
                         "application/json");
  }

  // Reads a batch's answer line by line; `line` returns false to stop.
  httplib::Result Batch(const std::string& body,
                        std::function<bool(const json&)> line = {}) {
    httplib::Request request;
    request.method = "POST";
    request.path = "/__bridge/batch";
    request.headers = Authorised();
    request.body = body;
    request.set_header("Content-Type", "application/json");
    // Holds the bytes of a line that has not ended yet. The receiver is stored as a std::function
    // and may be copied; the shared pointer keeps all copies on one buffer.
    auto text = std::make_shared<std::string>();
    if (line) {
      request.content_receiver = [text, line](const char* data, size_t size,
                                              uint64_t, uint64_t) {
        text->append(data, size);
        // Chunks need not end where lines do. After `{"index":1}\n{"ind` the first object is
        // parsed and erased with its newline, and `{"ind` stays for the next chunk.
        for (size_t end; (end = text->find('\n')) != std::string::npos;) {
          // A false result makes httplib cancel the transfer, and the request then ends with an
          // error instead of a response.
          if (!line(json::parse(text->substr(0, end)))) return false;
          text->erase(0, end + 1);
        }
        return true;
      };
    }
    return Client().send(request);
  }

  // Lets test.Service.Wait calls return.
  std::promise<void> release_;
  std::once_flag released_once_;
  // get_future may be called once per promise, so the shared copy made here serves all waiting
  // calls. release_ has to be declared above it.
  std::shared_future<void> released_ = release_.get_future().share();
  std::atomic<int> waiting_ = 0;  // test.Service.Wait calls begun
  EventHub events_;
  EchoPath fallback_;
  assets::AssetServer assets_{brevalo_test_pages_get_resource(), "/test/pages",
                              &fallback_};
  // The bindings refer to events_ and waiting_, so both are declared earlier: members are built in
  // order of declaration and destroyed in reverse.
  bridge::Bridge bridge_{TestBindings(events_, released_, waiting_)};
  std::string token_ = NewToken();
  bool quit_ = false;
  // Comes after the bridge, assets, hub and token it is given, and so is destroyed before them.
  Server server_{bridge_, assets_, events_, token_,
                 ServerHooks{.quit = [this] { quit_ = true; }, .open_url = {}}};
  std::string host_;
};

// Separates two kinds of failure. An operation that ran and failed still answers 200 with an error
// in the body, while a call that could not be made (wrong argument type, unknown name, no name)
// answers 400.
TEST_F(ServerTest, AnswersCallsFailuresAndRefusals) {
  struct Case {
    json body;
    int status;
    json answer;
  } cases[] = {
      {{{"name", "test.Service.Echo"}, {"args", {"hi"}}},
       200,
       {{"result", "hi"}}},
      {{{"name", "test.Service.Emit"}, {"args", {"x"}}},
       200,
       {{"result", nullptr}}},
      {{{"name", "test.Service.Fail"}}, 200, {{"error", "it failed"}}},
      {{{"name", "test.Service.Echo"}, {"args", {1}}},
       400,
       {{"error",
         "test.Service.Echo: argument 1 must be a string, not number"}}},
      {{{"name", "test.Nope"}, {"args", json::array()}},
       400,
       {{"error", "no bound operation is named \"test.Nope\""}}},
      {{{"args", json::array()}},
       400,
       {{"error", "a call is a JSON object with a name and args"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body.dump());
    auto response = Call(c.body);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, c.status);
    EXPECT_EQ(json::parse(response->body), c.answer);
    // Without this header a browser does not let a page from another origin read the answer.
    EXPECT_FALSE(response->has_header("Access-Control-Allow-Origin"));
  }
}

// Call 0 waits while the other five finish, which shows that answers are streamed and not held
// until the batch is done. Failed and malformed calls get a line of their own and leave the
// batch's status at 200.
TEST_F(ServerTest, BatchAnswersEachCallAsItFinishes) {
  json calls = json::array({
      {{"name", "test.Service.Wait"}},
      {{"name", "test.Service.Echo"}, {"args", {"a"}}},
      {{"name", "test.Service.Fail"}},
      {{"name", "test.Service.Echo"}, {"args", {1}}},
      {{"args", json::array()}},
      {{"name", "test.Service.Echo"}, {"args", {"b"}}},
  });
  std::map<size_t, json> answers;
  std::promise<void> quick_answered;
  auto response = std::async(std::launch::async, [&] {
    return Batch(json({{"calls", calls}}).dump(), [&](const json& line) {
      // Keyed by index because lines arrive in order of finishing, not of asking.
      answers[line.at("index").get<size_t>()] = line;
      // Every call but the waiting one has answered while it still waits.
      if (answers.size() == calls.size() - 1 && !answers.contains(0)) {
        // Reached once: with six calls it needs five answers and none from call 0, and after
        // Release the sixth answer is that of call 0. A second set_value would throw.
        quick_answered.set_value();
        Release();
      }
      return true;
    });
  });
  ASSERT_EQ(quick_answered.get_future().wait_for(30s),
            std::future_status::ready);
  auto result = response.get();
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 200);
  EXPECT_EQ(result->get_header_value("Content-Type"), "application/x-ndjson");
  std::map<size_t, json> expected = {
      {0, {{"index", 0}, {"result", nullptr}}},
      {1, {{"index", 1}, {"result", "a"}}},
      {2, {{"index", 2}, {"error", "it failed"}}},
      {3,
       {{"index", 3},
        {"error",
         "test.Service.Echo: argument 1 must be a string, not number"}}},
      {4, {{"index", 4}, {"error", std::string(bridge::kNotACall)}}},
      {5, {{"index", 5}, {"result", "b"}}},
  };
  EXPECT_EQ(answers, expected);
}

TEST_F(ServerTest, CallsThatWaitHoldBackNoOtherConnection) {
  // More waiting calls than a pool of threads would have (the intake's
  // calls wait for work slots); a call on another connection still answers.
  std::vector<std::future<httplib::Result>> waiting;
  for (int i = 0; i < 100; ++i) {
    waiting.push_back(std::async(std::launch::async, [this] {
      auto client = Client();
      // No byte arrives until Release, so the usual 5 seconds would end these calls while the
      // others are still starting.
      client.set_read_timeout(120s);
      return client.Post("/__bridge/call", Authorised(),
                         R"({"name":"test.Service.Wait"})", "application/json");
    }));
  }
  // Polls for at most 600 times 100 ms, one minute, until all 100 calls are inside the operation.
  // Only then does the echo below prove anything.
  for (int i = 0; i < 600 && waiting_ < 100; ++i)
    std::this_thread::sleep_for(100ms);
  ASSERT_EQ(waiting_, 100);
  auto echo = std::async(std::launch::async, [this] {
    auto client = Client();
    client.set_read_timeout(60s);
    return client.Post("/__bridge/call", Authorised(),
                       R"({"name":"test.Service.Echo","args":["hi"]})",
                       "application/json");
  });
  ASSERT_EQ(echo.wait_for(60s), std::future_status::ready);
  auto answer = echo.get();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->body, R"({"result":"hi"})");
  // A timeout at 0 s means the call is still pending, so the echo was answered while all 100 were
  // blocked and not after some had returned.
  for (auto& call : waiting)
    EXPECT_EQ(call.wait_for(0s), std::future_status::timeout);
  Release();
  for (auto& call : waiting) {
    auto result = call.get();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->body, R"({"result":null})");
  }
}

TEST_F(ServerTest, RefusesMalformedBatchesAndBatchesWithoutAccess) {
  const json refused = {{"error", std::string(bridge::kNotABatch)}};
  for (const char* body : {"not json", "", R"([{"name":"test.Service.Emit"}])",
                           R"({"calls":{"name":"test.Service.Emit"}})",
                           R"({"name":"test.Service.Emit","args":["x"]})"}) {
    SCOPED_TRACE(body);
    auto response = Batch(body);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 400);
    EXPECT_EQ(json::parse(response->body), refused);
  }
  // An empty list is a well-formed batch: status 200 and no lines, unlike the bodies above.
  auto empty = Batch(R"({"calls":[]})");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->status, 200);
  EXPECT_EQ(empty->body, "");
  // The access rules hold for batches as for single calls: nothing runs.
  std::string emit = R"({"calls":[{"name":"test.Service.Emit","args":["x"]}]})";
  // Opened before the refused requests, because an event published with no stream open is lost and
  // the check below would then pass for nothing.
  auto stream = events_.Open();
  auto no_token = Client().Post("/__bridge/batch", emit, "application/json");
  ASSERT_TRUE(no_token);
  EXPECT_EQ(no_token->status, 403);
  auto foreign = Client().Post(
      "/__bridge/batch",
      {{"X-Brevalo-Token", token_}, {"Origin", "http://evil.example"}}, emit,
      "application/json");
  ASSERT_TRUE(foreign);
  EXPECT_EQ(foreign->status, 403);
  // An empty string means that nothing was pending and the stream is still open; a closed one
  // gives nullopt. Had either refused batch run, its event would be here.
  EXPECT_EQ(stream->Next(0ms), "");
  events_.Close(stream);
  // Still serving.
  auto echo =
      Batch(R"({"calls":[{"name":"test.Service.Echo","args":["hi"]}]})");
  ASSERT_TRUE(echo);
  EXPECT_EQ(echo->body, "{\"index\":0,\"result\":\"hi\"}\n");
}

TEST_F(ServerTest, RefusesRequestsWithoutTokenOrWithAForeignHost) {
  auto client = Client();
  EXPECT_EQ(client.Get("/")->status, 403);
  // Has the right length and alphabet, so it is the value that gets refused and not the form.
  EXPECT_EQ(client.Get("/?token=" + std::string(64, '0'))->status, 403);
  EXPECT_EQ(
      client.Get("/", {{"X-Brevalo-Token", token_}, {"Host", "evil.example"}})
          ->status,
      403);
  // A refused request never reaches an operation or a file.
  auto call = client.Post("/__bridge/call",
                          R"({"name":"test.Service.Emit","args":["x"]})",
                          "application/json");
  EXPECT_EQ(call->status, 403);
  EXPECT_EQ(client.Get("/etc/hostname")->status, 403);
  // The same path with the token succeeds, so the refusals above come from the access check and
  // not from a missing page.
  EXPECT_EQ(client.Get("/", Authorised())->status, 200);
}

TEST_F(ServerTest, FirstOpeningSetsTheCookieThatLaterRequestsCarry) {
  auto client = Client();
  auto opened = client.Get("/?token=" + token_);
  ASSERT_EQ(opened->status, 200);
  std::string cookie = opened->get_header_value("Set-Cookie");
  EXPECT_EQ(cookie, TokenCookie(token_));
  // Cuts at the first ';' to send only name=value, as a browser does; Path, HttpOnly and SameSite
  // are instructions to the browser. No token header goes along, so the cookie alone opens the
  // page.
  auto later =
      client.Get("/settings", {{"Cookie", cookie.substr(0, cookie.find(';'))}});
  EXPECT_EQ(later->status, 200);
  EXPECT_NE(later->body.find("<title>settings"), std::string::npos);
}

TEST_F(ServerTest, ServesPagesAndPassesTheRestToTheFallback) {
  auto client = Client();
  auto page = client.Get("/assets/app.js", Authorised());
  EXPECT_EQ(page->status, 200);
  EXPECT_EQ(page->get_header_value("Content-Type"),
            "text/javascript; charset=utf-8");
  // The path reaches the fallback percent-decoded and without its query.
  auto file = client.Get("/home/ann/my%20photo.jpg?t=12", Authorised());
  EXPECT_EQ(file->status, 200);
  EXPECT_EQ(file->body, "GET /home/ann/my photo.jpg");
  // EchoPath sets no content type, so this one is added outside the fallback.
  EXPECT_EQ(file->get_header_value("Content-Type"), "image/jpeg");
  auto missing = client.Get("/x.missing", Authorised());
  EXPECT_EQ(missing->status, 400);
  auto posted = client.Post("/index.html", Authorised(), "", "text/plain");
  EXPECT_EQ(posted->body, "POST /index.html");
}

TEST_F(ServerTest, StreamsEventsToOpenStreams) {
  std::promise<std::string> first_event;
  std::thread listener([&] {
    auto client = Client();
    std::string received;
    bool done = false;
    client.Get("/__bridge/events", Authorised(),
               [&](const char* data, size_t length) {
                 received.append(data, length);
                 // A blank line after "event:" marks a complete frame; whatever the stream sends
                 // earlier is skipped. `done` keeps set_value to a single call, and returning
                 // !done ends the Get so that the thread can be joined.
                 if (!done &&
                     received.find("\n\n", received.find("event:")) !=
                         std::string::npos &&
                     received.find("event:") != std::string::npos) {
                   done = true;
                   first_event.set_value(received);
                 }
                 return !done;
               });
  });
  // Emit until the stream has opened (an event with no listener is lost).
  std::future<std::string> event = first_event.get_future();
  // Tries for about 5 seconds, 100 rounds of 50 ms. Several events may be published before the
  // first is received, so the check below searches the text instead of comparing all of it.
  for (int i = 0; i < 100 && event.wait_for(50ms) != std::future_status::ready;
       ++i) {
    if (events_.open_streams() > 0)
      Call({{"name", "test.Service.Emit"}, {"args", {"conversion:stat"}}});
  }
  ASSERT_EQ(event.wait_for(5s), std::future_status::ready);
  std::string stream = event.get();
  EXPECT_NE(stream.find("event: conversion:stat\ndata: {\"n\":1}\n\n"),
            std::string::npos)
      << stream;
  listener.join();
}

TEST_F(ServerTest, PagesCanEndTheProgram) {
  auto client = Client();
  auto quit = client.Post("/__bridge/shell", Authorised(), R"({"op":"quit"})",
                          "application/json");
  EXPECT_EQ(quit->status, 200);
  EXPECT_TRUE(quit_);
  auto unknown = client.Post("/__bridge/shell", Authorised(),
                             R"({"op":"format disk"})", "application/json");
  EXPECT_EQ(unknown->status, 400);
}

// `depth` lists inside each other around "x".
std::string Nested(int depth) {
  // Nested(2) gives [["x"]].
  return std::string(depth, '[') + "\"x\"" + std::string(depth, ']');
}
// `depth` objects inside each other: {"a":{"a":...1}}.
std::string NestedObjects(int depth) {
  // NestedObjects(2) gives {"a":{"a":1}}.
  std::string text;
  for (int i = 0; i < depth; ++i) text += R"({"a":)";
  return text + "1" + std::string(depth, '}');
}

// Pins the limit from both sides. 255 lists plus the body object make 256 levels, which are
// accepted and fail only on the argument's type; 256 lists make 257 and are refused. The
// 90000-level bodies would strain code that recurses once per level, and one hides the depth in a
// field the call does not use.
TEST_F(ServerTest, RefusesDeeplyNestedBodiesAndLives) {
  const std::string refused =
      R"({"error":"a message may nest lists and objects at most 256 levels deep"})";
  struct Case {
    std::string path;
    std::string body;
    int status;
    std::string answer;  // "" when only the status matters
  } cases[] = {
      // The body object is one level, its args list another.
      {"/__bridge/call",
       R"({"name":"test.Service.Echo","args":)" + Nested(255) + "}", 400,
       R"({"error":"test.Service.Echo: argument 1 must be a string, not array"})"},
      {"/__bridge/call",
       R"({"name":"test.Service.Echo","args":)" + Nested(256) + "}", 400,
       refused},
      {"/__bridge/call",
       R"({"name":"test.Service.Echo","args":)" + Nested(90000) + "}", 400,
       refused},
      {"/__bridge/call",
       R"({"name":"test.Service.Echo","args":["a"],"x":)" +
           NestedObjects(90000) + "}",
       400, refused},
      {"/__bridge/shell", R"({"op":"quit","x":)" + Nested(90000) + "}", 400,
       refused},
  };
  for (const Case& c : cases) {
    // Shortened, since the longest bodies run to hundreds of kilobytes.
    SCOPED_TRACE(c.body.substr(0, 60));
    auto response =
        Client().Post(c.path, Authorised(), c.body, "application/json");
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, c.status);
    if (!c.answer.empty()) {
      EXPECT_EQ(response->body, c.answer);
    }
  }
  // The last body also held a valid quit request, so a refused message must not be acted on in
  // part.
  EXPECT_FALSE(quit_);
  // Still serving.
  auto echo = Call({{"name", "test.Service.Echo"}, {"args", {"hi"}}});
  ASSERT_TRUE(echo);
  EXPECT_EQ(json::parse(echo->body), json({{"result", "hi"}}));
}

// Shows over real HTTP that a repeated header is refused with 400, not 403, even when both values
// are right or the names differ in case. The last row sends one of each and passes, so setting
// Host by hand is not what gets refused.
TEST_F(ServerTest, RefusesRepeatedAccessHeadersAsMalformed) {
  const std::string wrong(64, '0');
  struct Case {
    const char* what;
    // A multimap that ignores case in names, which is what lets a request carry the same header
    // twice.
    httplib::Headers headers;
    std::string path;
    int status;
  } cases[] = {
      {"two Host headers, the right one first",
       {{"Host", host_}, {"Host", "evil.example"}, {"X-Brevalo-Token", token_}},
       "/",
       400},
      {"two Host headers, both right",
       {{"Host", host_}, {"host", host_}, {"X-Brevalo-Token", token_}},
       "/",
       400},
      {"two token headers, the right one first",
       {{"X-Brevalo-Token", token_}, {"x-brevalo-token", wrong}},
       "/",
       400},
      {"two Origin headers",
       {{"X-Brevalo-Token", token_},
        {"Origin", "http://" + host_},
        {"Origin", "http://evil.example"}},
       "/",
       400},
      {"two token parameters",
       {},
       "/?token=" + token_ + "&token=" + wrong,
       400},
      {"one of each", {{"Host", host_}, {"X-Brevalo-Token", token_}}, "/", 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto response = Client().Get(c.path, c.headers);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, c.status);
  }
}

TEST_F(ServerTest, ShellRequestsAreValidatedWithoutExceptionTexts) {
  for (const char* body :
       {R"({"op":5})", R"({"op":"openURL"})", R"({"op":"openURL","url":7})",
        R"({"op":null})", R"([1,2])", "not json", ""}) {
    SCOPED_TRACE(body);
    auto response = Client().Post("/__bridge/shell", Authorised(), body,
                                  "application/json");
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 400);
    EXPECT_EQ(
        json::parse(response->body),
        json(
            {{"error",
              R"(a shell request is {"op":"quit"} or {"op":"openURL","url":TEXT})"}}));
    // httplib can put the text of an exception that escapes a handler into an EXCEPTION_WHAT
    // header, so the headers are searched as well as the body.
    for (const auto& [name, value] : response->headers) {
      EXPECT_EQ(value.find("json.exception"), std::string::npos) << name;
      EXPECT_NE(name, "EXCEPTION_WHAT");
    }
  }
  EXPECT_FALSE(quit_);
}

TEST(EventFrames, AreServerSentEvents) {
  EXPECT_EQ(FrameEvent("notify", {{"msg", "a\nb"}, {"type", "warn"}}),
            "event: notify\ndata: {\"msg\":\"a\\nb\",\"type\":\"warn\"}\n\n");
  // A newline ends a field in an event stream, so one inside a name would split the frame; it
  // becomes a space. In the data, JSON already writes it as \n, which keeps the data on one line.
  EXPECT_EQ(FrameEvent("bad\nname", nullptr),
            "event: bad name\ndata: null\n\n");
}

// Events close together leave in one write; a lone event still leaves
// within the gathering time, and a hub that closes meanwhile ends the stream.
TEST(EventStreams, GatherTheEventsThatFollowTheFirst) {
  EventHub hub;
  // Opened before the publisher starts, so that the first event is not lost.
  auto stream = hub.Open();
  std::jthread publisher([&] {
    for (int i = 0; i < 5; ++i) {
      hub.Publish("conversion:complete", {{"n", i}});
      std::this_thread::sleep_for(2ms);
    }
  });
  // Waits up to 5 s for a first event, then up to 500 ms for more. Five events 2 ms apart fit well
  // within that, so all their frames come back joined, in order of publishing.
  auto frames = stream->Next(5s, 500ms);
  publisher.join();
  ASSERT_TRUE(frames);
  std::string all;
  for (int i = 0; i < 5; ++i) {
    all += FrameEvent("conversion:complete", {{"n", i}});
  }
  EXPECT_EQ(*frames, all);

  hub.Publish("notify", {{"msg", "one"}});
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(stream->Next(5s, 50ms), FrameEvent("notify", {{"msg", "one"}}));
  // With nothing following, Next returns after the 50 ms of gathering; waiting out the 5 s for
  // another event would break this bound.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);

  hub.Publish("notify", {{"msg", "two"}});
  std::jthread closer([&] {
    std::this_thread::sleep_for(20ms);
    hub.Shutdown();
  });
  start = std::chrono::steady_clock::now();
  // "two" is already pending when gathering starts, and Shutdown comes about 20 ms later. The
  // stream then ends with nullopt and the gathered event is not delivered; the bound below shows
  // that the 10 s were cut short.
  EXPECT_EQ(stream->Next(5s, 10s), std::nullopt);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

}  // namespace
}  // namespace brevalo::shell::serve
