// The request interface between the shell's asset server and a fallback
// request handler (the local file handler): one request in, one status and
// body out. Both shells (the web view's scheme handler and brevalo-serve's
// HTTP server) adapt their own requests to it.
//
// Thread safety: a handler may be called for several requests at once, each
// with its own request and response objects.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace brevalo::shell {

struct HttpRequest {
  std::string method;  // "GET", "POST", ...
  std::string path;    // percent-decoded, without the query
  std::string query;   // the query as sent, without "?" ("" when none)
};

// Collects one answer. The first status set wins; writing a body without
// setting one first means 200.
class HttpResponseWriter {
 public:
  virtual ~HttpResponseWriter() = default;
  virtual void WriteHeader(int status) = 0;
  // Appends to the body; fails when the answer can no longer be delivered.
  virtual Status Write(std::string_view bytes) = 0;
  // The answer's content type, when the handler knows what it sends (the
  // server finds one from the path otherwise). Set before the body.
  virtual void SetContentType(std::string_view /*type*/) {}
};

class HttpHandler {
 public:
  virtual ~HttpHandler() = default;
  virtual void ServeHTTP(HttpResponseWriter& response,
                         const HttpRequest& request) = 0;
};

// A writer that keeps the whole answer in memory.
class BufferedResponse final : public HttpResponseWriter {
 public:
  void WriteHeader(int code) override {
    if (!status_written_) status = code;
    status_written_ = true;
  }
  Status Write(std::string_view bytes) override {
    status_written_ = true;
    body.append(bytes);
    return {};
  }
  void SetContentType(std::string_view type) override { content_type = type; }

  int status = 200;
  std::string body;
  std::string content_type;  // "" when the handler set none

 private:
  bool status_written_ = false;
};

}  // namespace brevalo::shell
