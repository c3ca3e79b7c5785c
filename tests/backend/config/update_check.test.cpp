#include "backend/config/update_check.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

#include "backend/config/config_fixture.h"

namespace brevalo::config {
namespace {

using shell::LogLevel;

// A loopback HTTP server on a free port with the given routes, serving
// until destroyed.
class LocalServer {
 public:
  explicit LocalServer(
      const std::function<void(httplib::Server&)>& routes = nullptr) {
    if (routes) routes(server_);
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("cannot bind a loopback port");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // With the port bound, the server runs as soon as its thread starts; stop
    // only works on a running server.
    while (!server_.is_running())
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~LocalServer() {
    server_.stop();
    thread_.join();
  }
  std::string base() const {
    return "http://127.0.0.1:" + std::to_string(port_);
  }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

// A loopback TCP socket on a port of its own, held until destroyed so no
// other test can take the port.
class SilentSocket {
 public:
  enum class Mode {
    kClosed,  // bound, not listening: connections are refused
    kSilent,  // listening: the kernel completes connections, nobody answers
    kFull,    // listening with a full queue: connections are never completed
  };

  explicit SilentSocket(Mode mode) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) throw std::runtime_error("socket failed");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    const int backlog = mode == Mode::kFull ? 0 : 16;
    if (bind(fd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
        (mode != Mode::kClosed && listen(fd_, backlog) != 0) ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
      throw std::runtime_error("cannot bind a loopback port");
    port_ = ntohs(addr.sin_port);
    if (mode == Mode::kFull) {
      // A queue of length 0 holds one connection that nobody takes; once it
      // is there, later handshakes get no answer.
      filler_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (filler_ < 0 ||
          connect(filler_, reinterpret_cast<sockaddr*>(&addr), len) != 0)
        throw std::runtime_error("cannot fill the queue");
    }
  }
  ~SilentSocket() {
    if (filler_ >= 0) close(filler_);
    close(fd_);
  }
  int fd() const { return fd_; }
  std::string base() const {
    return "http://127.0.0.1:" + std::to_string(port_);
  }

 private:
  int fd_ = -1;
  int filler_ = -1;
  int port_ = 0;
};

class UpdateCheckTest : public ConfigTest {
 protected:
  // Points the update check at `base`.
  void Serve(const std::string& base) { env_.Set("BREVALO_UPDATE_URL", base); }
  // A check that logs to ctx_.
  std::unique_ptr<UpdateCheck> MakeCheck() {
    auto check = std::make_unique<UpdateCheck>();
    check->SetContext(&ctx_);
    return check;
  }
};

TEST_F(UpdateCheckTest, SendsTheRequestAndReturnsTheBody) {
  httplib::Headers seen;
  std::string method, path, query;
  LocalServer local([&](httplib::Server& server) {
    server.Get("/brevalo/version", [&](const httplib::Request& req,
                                       httplib::Response& res) {
      seen = req.headers;
      method = req.method;
      path = req.path;
      query = req.params.empty() ? "" : "some";
      res.set_content(R"({"version":"v1.2.0","changes":[],"link":"x"})",
                      "application/json");
    });
  });
  Serve(local.base());
  auto check = MakeCheck();
  EXPECT_EQ(check->CheckVersion(),
            R"({"version":"v1.2.0","changes":[],"link":"x"})");
  EXPECT_EQ(method, "GET");
  EXPECT_EQ(path, "/brevalo/version");
  EXPECT_EQ(query, "");
  auto header = [&](const char* name) {
    auto it = seen.find(name);
    return it == seen.end() ? std::string("(none)") : it->second;
  };
  EXPECT_EQ(header("Content-Type"), "application/json");
  EXPECT_EQ(header("User-Agent"), "insomnia/8.6.1");
  EXPECT_EQ(seen.count("User-Agent"), 1u);
  EXPECT_EQ(seen.count("Content-Type"), 1u);
  EXPECT_TRUE(LogsAfterStart().empty());
}

TEST_F(UpdateCheckTest, ErrorStatusBodyIsReturnedAsText) {
  const std::string page = "<html><body><h1>404 Not Found</h1></body></html>";
  LocalServer local([&](httplib::Server& server) {
    server.Get("/brevalo/version",
               [&](const httplib::Request&, httplib::Response& res) {
                 res.status = 404;
                 res.set_content(page, "text/html");
               });
  });
  Serve(local.base());
  auto check = MakeCheck();
  EXPECT_EQ(check->CheckVersion(), page);
  EXPECT_TRUE(LogsAfterStart().empty());
}

TEST_F(UpdateCheckTest, LargeBodyComesBackWhole) {
  std::string body;
  for (int i = 0; body.size() < (6u << 20); ++i)
    body += std::to_string(i) + ",";
  LocalServer local([&](httplib::Server& server) {
    server.Get("/brevalo/version",
               [&](const httplib::Request&, httplib::Response& res) {
                 res.set_content(body, "text/plain");
               });
  });
  Serve(local.base());
  auto check = MakeCheck();
  std::string got = check->CheckVersion();
  EXPECT_EQ(got.size(), body.size());
  EXPECT_TRUE(got == body);
}

// Nothing at the address, a service that never completes the connection,
// or one that takes it and never answers: each is an unreachable service
// (empty text, one error line), and each ends at its limit instead of
// holding the call for ever.
TEST_F(UpdateCheckTest,
       UnreachableOrSilentServiceGivesEmptyTextAndOneErrorLine) {
  using Mode = SilentSocket::Mode;
  using std::chrono::seconds;
  struct Case {
    const char* name;
    Mode mode;
    UpdateCheck::Limits limits;
    const char* cause;  // part of the logged failure
  } cases[] = {
      {"refused",
       Mode::kClosed,
       {seconds(10), seconds(30)},
       "Couldn't connect"},
      {"never connects",
       Mode::kFull,
       {seconds(1), seconds(600)},
       "Timeout was reached"},
      {"silent", Mode::kSilent, {seconds(600), seconds(1)}, "timed out"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SilentSocket socket(c.mode);
    Serve(socket.base());
    UpdateCheck check(c.limits);
    testing::RecordingContext ctx;
    check.SetContext(&ctx);
    EXPECT_EQ(check.CheckVersion(), "");
    auto logs = ctx.logs();
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].level, LogLevel::kError);
    EXPECT_TRUE(logs[0].message.starts_with("failed to check version: "))
        << logs[0].message;
    EXPECT_NE(logs[0].message.find(c.cause), std::string::npos)
        << logs[0].message;
  }
}

// Unchanged, the limits still end a silent service's check: the sidebar's
// check cannot wait for ever.
TEST(UpdateLimits, DefaultsAreFinite) {
  const UpdateCheck::Limits limits;
  EXPECT_EQ(limits.connect, std::chrono::seconds(10));
  EXPECT_EQ(limits.total, std::chrono::seconds(30));
}

// An answer that breaks off: what arrived is returned, nothing is logged.
TEST_F(UpdateCheckTest, BodyCutShortReturnsWhatArrived) {
  SilentSocket listener(SilentSocket::Mode::kSilent);
  std::thread server([fd = listener.fd()] {
    int conn = accept(fd, nullptr, nullptr);
    char buffer[4096];
    (void)!read(conn, buffer, sizeof buffer);
    const char answer[] =
        "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n{\"version\":";
    (void)!write(conn, answer, sizeof answer - 1);
    close(conn);
  });
  Serve(listener.base());
  auto check = MakeCheck();
  EXPECT_EQ(check->CheckVersion(), "{\"version\":");
  EXPECT_TRUE(LogsAfterStart().empty());
  server.join();
}

TEST_F(UpdateCheckTest, MalformedOrMissingBaseAddress) {
  auto check = MakeCheck();
  // Neither reaches the network: one has a broken host, the other no host.
  for (const char* base : {"http://[::1", "http://:80"}) {
    Serve(base);
    EXPECT_EQ(check->CheckVersion(), "") << base;
  }
  EXPECT_EQ(LogsAfterStart().size(), 2u);
  for (const auto& line : LogsAfterStart())
    EXPECT_TRUE(line.message.starts_with("failed to check version: "));
}

TEST_F(UpdateCheckTest, EnvironmentOverridesTheBuiltInAddress) {
  // BUILT_UPDATE_URL is the address this build was configured with.
  env_.Set("BREVALO_UPDATE_URL", std::nullopt);
  EXPECT_EQ(UpdateCheck::BaseURL(), BUILT_UPDATE_URL);
  env_.Set("BREVALO_UPDATE_URL", "");
  EXPECT_EQ(UpdateCheck::BaseURL(), BUILT_UPDATE_URL);
  env_.Set("BREVALO_UPDATE_URL", "http://example.test");
  EXPECT_EQ(UpdateCheck::BaseURL(), "http://example.test");
}

}  // namespace
}  // namespace brevalo::config
