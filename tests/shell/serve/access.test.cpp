#include "shell/serve/access.h"

#include <gtest/gtest.h>

#include <set>

namespace brevalo::shell::serve {
namespace {

TEST(Token, IsLongRandomAndUrlSafe) {
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    std::string token = NewToken();
    ASSERT_EQ(token.size(), 64u);  // 256 bits
    EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);
    seen.insert(token);
  }
  EXPECT_EQ(seen.size(), 50u);
}

TEST(Token, ComparesWholeTokensOnly) {
  EXPECT_TRUE(TokenEquals("abc123", "abc123"));
  EXPECT_FALSE(TokenEquals("abc12", "abc123"));
  EXPECT_FALSE(TokenEquals("abc1234", "abc123"));
  EXPECT_FALSE(TokenEquals("abc124", "abc123"));
  EXPECT_FALSE(TokenEquals("", ""));  // an empty token opens nothing
}

TEST(Cookie, FindsItsValueAmongOthers) {
  EXPECT_EQ(CookieValue("a=1; brevalo_token=xyz; b=2", "brevalo_token"), "xyz");
  EXPECT_EQ(CookieValue("brevalo_token=\"xyz\"", "brevalo_token"), "xyz");
  EXPECT_EQ(CookieValue("my_brevalo_token=xyz", "brevalo_token"), std::nullopt);
  EXPECT_EQ(CookieValue("", "brevalo_token"), std::nullopt);
}

TEST(Access, TableOfRequests) {
  const std::string token(64, 'a');
  const std::string wrong(64, 'b');
  const std::string cookie = "theme=dark; brevalo_token=" + token;
  struct Case {
    const char* what;
    RequestAccess request;
    bool allowed;
  } cases[] = {
      {"header token", {"127.0.0.1:8080", "", token, "", {}}, true},
      {"cookie", {"localhost:8080", "", "", cookie, {}}, true},
      {"query", {"127.0.0.1:8080", "", "", "", token}, true},
      {"same origin",
       {"127.0.0.1:8080", "http://127.0.0.1:8080", token, "", {}},
       true},
      {"no token", {"127.0.0.1:8080", "", "", "theme=dark", {}}, false},
      {"wrong token", {"127.0.0.1:8080", "", wrong, "", wrong}, false},
      {"foreign host (DNS rebinding)",
       {"evil.example:8080", "", token, "", {}},
       false},
      {"other port", {"127.0.0.1:8081", "", token, "", {}}, false},
      {"host without port", {"localhost", "", token, "", {}}, false},
      {"no host", {"", "", token, "", {}}, false},
      {"foreign origin",
       {"127.0.0.1:8080", "http://evil.example", "", cookie, {}},
       false},
      {"origin on another port",
       {"127.0.0.1:8080", "http://localhost:3000", token, "", {}},
       false},
      {"opaque origin", {"127.0.0.1:8080", "null", token, "", {}}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Allowed(c.request, token, 8080), c.allowed) << c.what;
  }
}

TEST(Access, CookieKeepsTheTokenFromScripts) {
  EXPECT_EQ(TokenCookie("t0k"),
            "brevalo_token=t0k; Path=/; HttpOnly; SameSite=Strict");
}

}  // namespace
}  // namespace brevalo::shell::serve
