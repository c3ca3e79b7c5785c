#include "shell/serve/server.h"

#include <fmt/format.h>
#include <httplib.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <future>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "shell/bridge/request.h"
#include "shell/serve/access.h"

namespace brevalo::shell::serve {

namespace {

using bridge::CallOutcome;
using bridge::CallStatus;
using bridge::DumpJson;
using nlohmann::json;

constexpr const char* kJson = "application/json";
constexpr auto kKeepAlive = std::chrono::seconds(15);
// How long an event stream waits after an event for the ones that follow,
// so that a run's stream of completions reaches the browser a frame's worth
// at a time rather than one write each.
constexpr auto kEventGather = std::chrono::milliseconds(15);
constexpr std::string_view kNotAShellRequest =
    R"(a shell request is {"op":"quit"} or {"op":"openURL","url":TEXT})";

void AnswerJson(httplib::Response& response, int status, const json& body) {
  response.status = status;
  response.set_content(DumpJson(body), kJson);
}

// Serves every connection on a thread of its own. A pool of fixed size is
// not enough here: connections that wait (calls queued for the intake's work
// slots, open event streams, idle keep-alive connections) hold its threads,
// and with all of them held no request gets through, not even the stop
// button's Cancel. Shutdown waits for every connection's thread to end.
class ThreadPerConnection final : public httplib::TaskQueue {
 public:
  void enqueue(std::function<void()> fn) override {
    {
      std::lock_guard lock(state_->mu);
      ++state_->running;
    }
    auto finish = [state = state_] {
      std::lock_guard lock(state->mu);
      if (--state->running == 0) state->idle.notify_all();
    };
    try {
      std::thread([fn, finish] {
        fn();
        finish();
      }).detach();
    } catch (const std::system_error&) {
      // No thread to be had: serve it on the listening thread.
      fn();
      finish();
    }
  }

  void shutdown() override {
    std::unique_lock lock(state_->mu);
    state_->idle.wait(lock, [this] { return state_->running == 0; });
  }

 private:
  // Shared with the threads, which may still be unlocking it when shutdown
  // returns.
  struct State {
    std::mutex mu;
    std::condition_variable idle;
    size_t running = 0;  // guarded by mu
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

// The outcomes of one batch as they come in: lines of text, each an outcome
// with the call's place in the batch, and how many calls have not answered.
// Filled from the calls' threads, drained by the response's writer.
class BatchAnswers {
 public:
  explicit BatchAnswers(size_t calls) : left_(calls) {}

  void Add(size_t index, const CallOutcome& outcome) {
    json line = {{"index", index}};
    if (outcome.ok())
      line["result"] = outcome.result;
    else
      line["error"] = outcome.error;
    std::string text = DumpJson(line) + "\n";
    {
      std::lock_guard lock(mu_);
      lines_ += text;
      --left_;
    }
    ready_.notify_one();
  }

  // Waits for lines not taken yet (or for the end) and moves them to `out`.
  // Returns whether every call has answered and all lines are taken.
  bool Take(std::string& out) {
    std::unique_lock lock(mu_);
    ready_.wait(lock, [this] { return !lines_.empty() || left_ == 0; });
    out = std::exchange(lines_, {});
    return left_ == 0;
  }

 private:
  std::mutex mu_;
  std::condition_variable ready_;
  std::string lines_;  // guarded by mu_
  size_t left_;        // guarded by mu_
};

}  // namespace

Server::Server(bridge::Bridge& bridge, const assets::AssetServer& assets,
               EventHub& events, std::string token, ServerHooks hooks)
    : bridge_(bridge),
      assets_(assets),
      events_(events),
      token_(std::move(token)),
      hooks_(std::move(hooks)),
      http_(std::make_unique<httplib::Server>()) {
  http_->new_task_queue = [] { return new ThreadPerConnection(); };
  http_->set_keep_alive_max_count(1000);
  // Idle connections end soon, so stopping never waits long for them.
  http_->set_keep_alive_timeout(1);
  // An exception that escapes a handler is a fault of ours: answer 500 with
  // a fixed text. Without this handler the library would copy the
  // exception's text into a response header.
  http_->set_exception_handler([](const httplib::Request&,
                                  httplib::Response& response,
                                  std::exception_ptr) {
    response.status = 500;
    response.set_content("internal error", "text/plain; charset=utf-8");
  });
  Route();
}

Server::~Server() { Stop(); }

Result<int> Server::Bind(int port) {
  if (token_.empty()) return Fail("no random token could be made");
  int listening = -1;
  http_->set_socket_options([&listening](socket_t sock) {
    httplib::default_socket_options(sock);
    listening = sock;
  });
  int bound = port == 0 ? http_->bind_to_any_port("127.0.0.1")
                        : (http_->bind_to_port("127.0.0.1", port) ? port : -1);
  http_->set_socket_options(httplib::default_socket_options);
  if (bound < 0)
    return Fail(fmt::format("cannot listen on 127.0.0.1:{}", port));
  // The library listens with a backlog of 5. A page's burst of requests
  // overflows that: the connections beyond it are dropped and retried by
  // the kernel seconds later, when the server has given up reading their
  // requests. Listening again only raises the backlog.
  if (listening >= 0 && ::listen(listening, SOMAXCONN) != 0)
    return Fail(fmt::format("cannot listen on 127.0.0.1:{}: {}", port,
                            std::strerror(errno)));
  port_ = bound;
  return bound;
}

void Server::Start() {
  thread_ = std::thread([this] { http_->listen_after_bind(); });
}

void Server::Stop() {
  events_.Shutdown();
  http_->stop();
  if (thread_.joinable()) thread_.join();
}

std::string Server::Address() const {
  return fmt::format("http://127.0.0.1:{}/?{}={}", port_, kTokenParam, token_);
}

void Server::Route() {
  http_->set_pre_routing_handler([this](const httplib::Request& request,
                                        httplib::Response& response) {
    std::vector<Header> headers;
    headers.reserve(request.headers.size());
    for (const auto& [name, value] : request.headers)
      headers.push_back({name, value});
    std::vector<std::string_view> query_tokens;
    auto [first, last] = request.params.equal_range(std::string(kTokenParam));
    for (auto it = first; it != last; ++it) query_tokens.push_back(it->second);
    switch (Check(headers, query_tokens, token_, port_)) {
      case Verdict::kAllowed:
        break;
      case Verdict::kMalformed:
        response.status = 400;
        response.set_content("bad request", "text/plain; charset=utf-8");
        return httplib::Server::HandlerResponse::Handled;
      case Verdict::kForbidden:
        response.status = 403;
        response.set_content("forbidden", "text/plain; charset=utf-8");
        return httplib::Server::HandlerResponse::Handled;
    }
    if (request.method == "GET" && !query_tokens.empty() &&
        TokenEquals(query_tokens.front(), token_)) {
      response.set_header("Set-Cookie", TokenCookie(token_));
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });

  http_->Post("/__bridge/call", [this](const httplib::Request& request,
                                       httplib::Response& response) {
    bridge::PageMessage message = bridge::ParseMessage(request.body);
    Result<bridge::CallRequest> call = bridge::TakeCall(message);
    if (!call) {
      AnswerJson(response, 400, {{"error", call.error().text()}});
      return;
    }
    auto promise = std::make_shared<std::promise<CallOutcome>>();
    std::future<CallOutcome> done = promise->get_future();
    bridge_.Call(std::move(call->name), std::move(call->args),
                 [promise](CallOutcome outcome) {
                   promise->set_value(std::move(outcome));
                 });
    CallOutcome outcome = done.get();
    switch (outcome.status) {
      case CallStatus::kOk:
        AnswerJson(response, 200, {{"result", outcome.result}});
        break;
      case CallStatus::kFailed:
        AnswerJson(response, 200, {{"error", outcome.error}});
        break;
      case CallStatus::kRefused:
        AnswerJson(response, 400, {{"error", outcome.error}});
        break;
    }
  });

  http_->Post("/__bridge/batch", [this](const httplib::Request& request,
                                        httplib::Response& response) {
    bridge::PageMessage message = bridge::ParseMessage(request.body);
    auto calls = bridge::TakeBatch(message);
    if (!calls) {
      AnswerJson(response, 400, {{"error", calls.error().text()}});
      return;
    }
    auto answers = std::make_shared<BatchAnswers>(calls->size());
    for (size_t i = 0; i < calls->size(); ++i) {
      Result<bridge::CallRequest>& call = (*calls)[i];
      if (!call) {
        answers->Add(i, CallOutcome::Refused(call.error().text()));
        continue;
      }
      bridge_.Call(
          std::move(call->name), std::move(call->args),
          [answers, i](CallOutcome outcome) { answers->Add(i, outcome); });
    }
    response.set_header("Cache-Control", "no-store");
    response.set_chunked_content_provider(
        "application/x-ndjson", [answers](size_t, httplib::DataSink& sink) {
          std::string lines;
          bool last = answers->Take(lines);
          if (!lines.empty() && !sink.write(lines.data(), lines.size()))
            return false;
          if (last) sink.done();
          return true;
        });
  });

  http_->Post("/__bridge/shell", [this](const httplib::Request& request,
                                        httplib::Response& response) {
    bridge::PageMessage message = bridge::ParseMessage(request.body);
    const json& body = message.body;
    const std::string op = bridge::TextMember(body, "op");
    if (message.too_deep) {
      AnswerJson(response, 400, {{"error", bridge::kTooDeep}});
      return;
    }
    if (op == "openURL" && body.contains("url") && body["url"].is_string()) {
      if (hooks_.open_url) hooks_.open_url(body["url"].get<std::string>());
    } else if (op == "quit") {
      if (hooks_.quit) hooks_.quit();
    } else {
      AnswerJson(response, 400, {{"error", std::string(kNotAShellRequest)}});
      return;
    }
    AnswerJson(response, 200, {{"result", nullptr}});
  });

  http_->Get("/__bridge/events", [this](const httplib::Request&,
                                        httplib::Response& response) {
    // Open the stream before answering, so no event published after the page
    // saw the answer's headers can be missed.
    std::shared_ptr<EventHub::Stream> stream = events_.Open();
    response.set_header("Cache-Control", "no-store");
    response.set_chunked_content_provider(
        "text/event-stream",
        [stream, greeted = false](size_t, httplib::DataSink& sink) mutable {
          if (!greeted) {
            greeted = true;
            constexpr std::string_view kHello = ": connected\n\n";
            return sink.write(kHello.data(), kHello.size());
          }
          std::optional<std::string> frames = stream->Next(
              std::chrono::duration_cast<std::chrono::milliseconds>(kKeepAlive),
              kEventGather);
          if (!frames) {
            sink.done();
            return true;
          }
          if (frames->empty()) *frames = ": keep-alive\n\n";
          return sink.write(frames->data(), frames->size());
        },
        [this, stream](bool) { events_.Close(stream); });
  });

  RouteTransfers();

  // Pages and local files: every other request, whatever its method.
  auto assets = [this](const httplib::Request& request,
                       httplib::Response& response) {
    auto answer = std::make_shared<assets::Answer>(assets_.Serve(
        request.method, request.path, assets::QueryOf(request.target)));
    response.status = answer->status;
    if (answer->body.empty()) {
      response.set_content("", answer->content_type.c_str());
      return;
    }
    // Sent as is: a body given whole would be compressed first (brotli at
    // its slowest setting), which costs seconds for the larger page files
    // on a connection that never leaves the machine.
    response.set_content_provider(
        answer->body.size(), answer->content_type.c_str(),
        [answer](size_t offset, size_t length, httplib::DataSink& sink) {
          return sink.write(answer->body.data() + offset, length);
        });
  };
  http_->Get(".*", assets);
  http_->Post(".*", assets);
  http_->Put(".*", assets);
  http_->Patch(".*", assets);
  http_->Delete(".*", assets);
  http_->Options(".*", assets);
}

}  // namespace brevalo::shell::serve
