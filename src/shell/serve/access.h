// Who may use brevalo-serve: requests from this machine's browser that carry
// the secret token printed at start, addressed to the loopback host name the
// server listens on. This keeps other local users' pages, other web sites
// (cross-site requests and DNS rebinding) and other programs without the
// token away from the bound operations and the local file handler.
//
// A request passes when
//   - its Host header is "127.0.0.1:PORT" or "localhost:PORT",
//   - its Origin header, when present, is "http://" plus one of those, and
//   - it carries the token as header X-Brevalo-Token, as cookie
//     brevalo_token or as query parameter token.
// A request that repeats the Host, Origin or X-Brevalo-Token header or the
// token parameter is malformed (HTTP/1.1 allows one Host header; the others
// have one meaning each) and is refused whatever its values: only one of the
// copies could be checked, and a server or proxy beside us may read another.
//
// Thread safety: plain functions of their arguments.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace brevalo::shell::serve {

inline constexpr std::string_view kTokenHeader = "X-Brevalo-Token";
inline constexpr std::string_view kTokenCookie = "brevalo_token";
inline constexpr std::string_view kTokenParam = "token";

// A fresh random token: 32 bytes from the system's secure source, as 64
// lower-case hex digits. Empty when no random bytes can be had.
std::string NewToken();

// Constant-time comparison, so timing does not tell how much of a guess
// was right.
bool TokenEquals(std::string_view given, std::string_view token);

// The value of cookie `name` in a Cookie header, if present.
std::optional<std::string> CookieValue(std::string_view header,
                                       std::string_view name);

struct RequestAccess {
  std::string_view host;          // Host header
  std::string_view origin;        // Origin header, "" when absent
  std::string_view header_token;  // X-Brevalo-Token, "" when absent
  std::string_view cookie;        // Cookie header, "" when absent
  std::optional<std::string_view> query_token;
};

bool HostAllowed(std::string_view host, int port);
bool OriginAllowed(std::string_view origin, int port);
bool Allowed(const RequestAccess& request, std::string_view token, int port);

// Whether two header names are the same (ASCII letter case ignored).
bool SameHeaderName(std::string_view a, std::string_view b);

enum class Verdict { kAllowed, kForbidden, kMalformed };

struct Header {
  std::string_view name;  // any letter case
  std::string_view value;
};

// The decision on one request from all of its headers, in any order, and
// every value its query gives for the token parameter.
Verdict Check(std::span<const Header> headers,
              std::span<const std::string_view> query_tokens,
              std::string_view token, int port);

// The Set-Cookie value that keeps the token for later requests.
std::string TokenCookie(std::string_view token);

}  // namespace brevalo::shell::serve
