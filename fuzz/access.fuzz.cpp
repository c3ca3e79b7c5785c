// brevalo-serve's access check on arbitrary requests. The input is read as
// lines: "?VALUE" is one value of the token query parameter, "NAME:VALUE" a
// header. Checks that no request passes without exactly one allowed Host,
// at most one Origin (an allowed one) and the token, and that a request
// repeating an access header never passes.
#include "shell/serve/access.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"

namespace serve = brevalo::shell::serve;

namespace {

constexpr int kPort = 8080;
const std::string kToken(64, 'a');

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<serve::Header> headers;
  std::vector<std::string_view> query;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view()
                                         : text.substr(end + 1);
    if (line.starts_with('?')) {
      query.push_back(line.substr(1));
    } else if (size_t colon = line.find(':'); colon != std::string_view::npos) {
      headers.push_back({line.substr(0, colon), line.substr(colon + 1)});
    }
  }

  serve::Verdict verdict = serve::Check(headers, query, kToken, kPort);
  int hosts = 0, origins = 0, tokens = 0;
  bool host_ok = false, origin_ok = true, has_token = false;
  for (const serve::Header& h : headers) {
    if (serve::SameHeaderName(h.name, "Host")) {
      ++hosts;
      host_ok = serve::HostAllowed(h.value, kPort);
    } else if (serve::SameHeaderName(h.name, "Origin")) {
      ++origins;
      origin_ok = serve::OriginAllowed(h.value, kPort);
    } else if (serve::SameHeaderName(h.name, serve::kTokenHeader)) {
      ++tokens;
      has_token |= serve::TokenEquals(h.value, kToken);
    } else if (serve::SameHeaderName(h.name, "Cookie")) {
      auto cookie = serve::CookieValue(h.value, serve::kTokenCookie);
      has_token |= cookie && serve::TokenEquals(*cookie, kToken);
    }
  }
  for (std::string_view q : query) has_token |= serve::TokenEquals(q, kToken);

  const bool repeated =
      hosts > 1 || origins > 1 || tokens > 1 || query.size() > 1;
  FUZZ_CHECK((verdict == serve::Verdict::kMalformed) == repeated);
  if (verdict == serve::Verdict::kAllowed) {
    FUZZ_CHECK(hosts == 1 && host_ok && origin_ok && has_token);
  }
  return 0;
}
