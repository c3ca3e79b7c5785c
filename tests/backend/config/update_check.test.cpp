#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

#include "backend/config/config.h"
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
    thread_ = std::thread([this] { server_.listen_after_bind(); });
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

class UpdateCheckTest : public ConfigTest {
 protected:
  // Points the update check at `base`.
  void Serve(const std::string& base) { env_.Set("BREVALO_UPDATE_URL", base); }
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
  auto config = Make();
  EXPECT_EQ(config->CheckVersion(),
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
  EXPECT_TRUE(ctx_.logs().empty());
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
  auto config = Make();
  EXPECT_EQ(config->CheckVersion(), page);
  EXPECT_TRUE(ctx_.logs().empty());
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
  auto config = Make();
  std::string got = config->CheckVersion();
  EXPECT_EQ(got.size(), body.size());
  EXPECT_TRUE(got == body);
}

TEST_F(UpdateCheckTest, RefusedConnectionGivesEmptyTextAndOneErrorLine) {
  int port;
  {
    // A port that was free a moment ago and has no listener now.
    LocalServer closed;
    port = std::stoi(closed.base().substr(closed.base().rfind(':') + 1));
  }
  Serve("http://127.0.0.1:" + std::to_string(port));
  auto config = Make();
  EXPECT_EQ(config->CheckVersion(), "");
  auto logs = ctx_.logs();
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_EQ(logs[0].level, LogLevel::kError);
  EXPECT_TRUE(logs[0].message.starts_with("failed to check version: "))
      << logs[0].message;
}

// An answer that breaks off: what arrived is returned, nothing is logged.
TEST_F(UpdateCheckTest, BodyCutShortReturnsWhatArrived) {
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  socklen_t len = sizeof addr;
  getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
  std::thread server([listener] {
    int conn = accept(listener, nullptr, nullptr);
    char buffer[4096];
    (void)!read(conn, buffer, sizeof buffer);
    const char answer[] =
        "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n{\"version\":";
    (void)!write(conn, answer, sizeof answer - 1);
    close(conn);
  });
  Serve("http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)));
  auto config = Make();
  EXPECT_EQ(config->CheckVersion(), "{\"version\":");
  EXPECT_TRUE(ctx_.logs().empty());
  server.join();
  close(listener);
}

TEST_F(UpdateCheckTest, MalformedOrMissingBaseAddress) {
  auto config = Make();
  for (const char* base : {"http://[::1", "no-scheme-at-all"}) {
    Serve(base);
    EXPECT_EQ(config->CheckVersion(), "") << base;
  }
  EXPECT_EQ(ctx_.logs().size(), 2u);
  for (const auto& line : ctx_.logs())
    EXPECT_TRUE(line.message.starts_with("failed to check version: "));
}

TEST_F(UpdateCheckTest, EnvironmentOverridesTheBuiltInAddress) {
  env_.Set("BREVALO_UPDATE_URL", std::nullopt);
  EXPECT_EQ(Config::UpdateBaseURL(), BREVALO_UPDATE_BASE_URL);
  env_.Set("BREVALO_UPDATE_URL", "http://example.test");
  EXPECT_EQ(Config::UpdateBaseURL(), "http://example.test");
}

}  // namespace
}  // namespace brevalo::config
