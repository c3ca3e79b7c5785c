/*
 * Covers the rules that decide who may talk to the local server: making and comparing tokens,
 * finding a cookie, and judging a request. Allowed takes one value per field and answers yes or
 * no. Check takes the header list and the query tokens as they came and has a third answer,
 * malformed, for repeated ones. The request tables use port 8080 and a fixed token of 64 a's, so
 * their results do not depend on NewToken.
 */
#include "shell/serve/access.h"

#include <gtest/gtest.h>

#include <set>
#include <string_view>
#include <vector>

namespace brevalo::shell::serve {
namespace {

TEST(Token, IsLongRandomAndUrlSafe) {
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    std::string token = NewToken();
    ASSERT_EQ(token.size(), 64u);  // 256 bits
    // Lowercase hex carries 4 bits a digit and needs no escaping in a query or a cookie, the two
    // places besides the header where a token travels.
    EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);
    seen.insert(token);
  }
  // The set drops duplicates, so a size of 50 means no token came twice.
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
  // Quotes around a cookie value are not part of it; the next line shows that a name must match
  // whole, not as the tail of a longer name.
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
    // In order: Host, Origin, token header, Cookie header, token from the query. An empty Origin
    // means none was sent and passes, while the text "null" is refused even with the right token.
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

// Repetition outranks the other verdicts: two Host headers without a token give kMalformed, not
// kForbidden. Which copy comes first makes no difference to that, so a right value in front cannot
// hide a second one. Cookie is the exception, since a repeated Cookie header is tolerated.
TEST(Access, CheckRefusesRepeatedAccessHeaders) {
  const std::string token(64, 'a');
  const std::string wrong(64, 'b');
  const std::string cookie = "brevalo_token=" + token;
  using H = std::vector<Header>;
  using Q = std::vector<std::string_view>;
  struct Case {
    const char* what;
    H headers;
    Q query;
    Verdict want;
  } cases[] = {
      {"token header",
       {{"Host", "127.0.0.1:8080"}, {"X-Brevalo-Token", token}},
       {},
       Verdict::kAllowed},
      {"names in any case",
       {{"host", "localhost:8080"}, {"x-brevalo-TOKEN", token}},
       {},
       Verdict::kAllowed},
      {"query", {{"Host", "127.0.0.1:8080"}}, {token}, Verdict::kAllowed},
      {"cookie",
       {{"Host", "127.0.0.1:8080"}, {"Cookie", cookie}},
       {},
       Verdict::kAllowed},
      {"no token", {{"Host", "127.0.0.1:8080"}}, {}, Verdict::kForbidden},
      {"no host", {{"X-Brevalo-Token", token}}, {}, Verdict::kForbidden},
      {"second Host foreign",
       {{"Host", "127.0.0.1:8080"},
        {"Host", "evil.example"},
        {"X-Brevalo-Token", token}},
       {},
       Verdict::kMalformed},
      {"second Host foreign, no token",
       {{"Host", "127.0.0.1:8080"}, {"HOST", "evil.example"}},
       {},
       Verdict::kMalformed},
      {"second token header",
       {{"Host", "127.0.0.1:8080"},
        {"X-Brevalo-Token", token},
        {"X-Brevalo-Token", wrong}},
       {},
       Verdict::kMalformed},
      {"second Origin",
       {{"Host", "127.0.0.1:8080"},
        {"Origin", "http://127.0.0.1:8080"},
        {"Origin", "http://evil.example"},
        {"X-Brevalo-Token", token}},
       {},
       Verdict::kMalformed},
      {"second token parameter",
       {{"Host", "127.0.0.1:8080"}},
       {token, wrong},
       Verdict::kMalformed},
      // Only the first Cookie header is read.
      {"token in a second Cookie header",
       {{"Host", "127.0.0.1:8080"},
        {"Cookie", "theme=dark"},
        {"Cookie", cookie}},
       {},
       Verdict::kForbidden},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Check(c.headers, c.query, token, 8080), c.want) << c.what;
  }
}

// HttpOnly hides the cookie from page scripts, and SameSite=Strict keeps browsers from sending it
// with requests that other sites start.
TEST(Access, CookieKeepsTheTokenFromScripts) {
  EXPECT_EQ(TokenCookie("t0k"),
            "brevalo_token=t0k; Path=/; HttpOnly; SameSite=Strict");
}

}  // namespace
}  // namespace brevalo::shell::serve
