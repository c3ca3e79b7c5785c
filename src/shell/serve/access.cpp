/*
 * Decides whether a request may be served, and makes the token that decision rests on. Check
 * reduces the headers and query tokens to one RequestAccess, turning repeats away as malformed,
 * and Allowed then tests host, origin and token in that order. The token may come by header, query
 * or cookie, and one match is enough. TokenCookie writes the cookie that CookieValue later reads
 * back.
 */
#include "shell/serve/access.h"

#include <fmt/format.h>
#include <sys/random.h>

#include <array>
#include <cctype>
#include <cerrno>

namespace brevalo::shell::serve {

std::string NewToken() {
  std::array<unsigned char, 32> bytes{};
  size_t filled = 0;
  // getrandom may return fewer bytes than asked or be interrupted by a signal, so the loop goes on
  // from filled until all 32 are in.
  while (filled < bytes.size()) {
    ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return "";
    }
    filled += static_cast<size_t>(got);
  }
  std::string token;
  for (unsigned char byte : bytes) token += fmt::format("{:02x}", byte);
  return token;
}

bool TokenEquals(std::string_view given, std::string_view token) {
  // An empty token matches nothing, so a failed NewToken cannot admit requests that carry no
  // token.
  if (token.empty() || given.size() != token.size()) return false;
  // Differences are gathered over the whole length with no early exit; one differing bit leaves
  // the result non-zero.
  unsigned char difference = 0;
  for (size_t i = 0; i < token.size(); ++i) {
    difference |= static_cast<unsigned char>(given[i] ^ token[i]);
  }
  return difference == 0;
}

std::optional<std::string> CookieValue(std::string_view header,
                                       std::string_view name) {
  // For "a=1; brevalo_token=xy" the first pass skips a and leaves " brevalo_token=xy"; the second
  // drops the space and returns "xy".
  while (!header.empty()) {
    size_t end = header.find(';');
    std::string_view pair = header.substr(0, end);
    header = end == std::string_view::npos ? std::string_view()
                                           : header.substr(end + 1);
    while (!pair.empty() && pair.front() == ' ') pair.remove_prefix(1);
    size_t equals = pair.find('=');
    if (equals == std::string_view::npos) continue;
    if (pair.substr(0, equals) != name) continue;
    std::string_view value = pair.substr(equals + 1);
    while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
      value = value.substr(1, value.size() - 2);
    }
    return std::string(value);
  }
  return std::nullopt;
}

bool HostAllowed(std::string_view host, int port) {
  return host == fmt::format("127.0.0.1:{}", port) ||
         host == fmt::format("localhost:{}", port);
}

bool OriginAllowed(std::string_view origin, int port) {
  // Browsers leave Origin out of some requests, such as plain page loads, so its absence alone is
  // no refusal.
  if (origin.empty()) return true;
  return origin == fmt::format("http://127.0.0.1:{}", port) ||
         origin == fmt::format("http://localhost:{}", port);
}

bool Allowed(const RequestAccess& request, std::string_view token, int port) {
  if (!HostAllowed(request.host, port)) return false;
  if (!OriginAllowed(request.origin, port)) return false;
  if (TokenEquals(request.header_token, token)) return true;
  if (request.query_token && TokenEquals(*request.query_token, token)) {
    return true;
  }
  auto cookie = CookieValue(request.cookie, kTokenCookie);
  return cookie && TokenEquals(*cookie, token);
}

bool SameHeaderName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

Verdict Check(std::span<const Header> headers,
              std::span<const std::string_view> query_tokens,
              std::string_view token, int port) {
  RequestAccess access;
  // Each entry points at the access field it fills and counts its header, so a second one in any
  // letter case is caught even when its value is the same.
  struct Single {
    std::string_view name;
    std::string_view* value;
    int seen = 0;
  } singles[] = {{"Host", &access.host},
                 {"Origin", &access.origin},
                 {kTokenHeader, &access.header_token}};
  bool cookie_seen = false;
  for (const Header& header : headers) {
    for (Single& single : singles) {
      if (!SameHeaderName(header.name, single.name)) continue;
      if (++single.seen > 1) return Verdict::kMalformed;
      *single.value = header.value;
    }
    // The first Cookie header is the one read; a token elsewhere does not
    // count, so further ones cannot let a request in.
    if (SameHeaderName(header.name, "Cookie") && !cookie_seen) {
      cookie_seen = true;
      access.cookie = header.value;
    }
  }
  if (query_tokens.size() > 1) return Verdict::kMalformed;
  if (!query_tokens.empty()) access.query_token = query_tokens.front();
  return Allowed(access, token, port) ? Verdict::kAllowed : Verdict::kForbidden;
}

std::string TokenCookie(std::string_view token) {
  return fmt::format("{}={}; Path=/; HttpOnly; SameSite=Strict", kTokenCookie,
                     token);
}

}  // namespace brevalo::shell::serve
