// brevalo-serve's HTTP server (cpp-httplib), on 127.0.0.1 only: the pages
// and local files as the window's asset server answers them, the call bridge
// and the event stream, all behind the access rules of access.h.
//
//   POST /__bridge/call    {"name": "config.Config.GetAppConfig", "args": []}
//                          200 {"result": …} | 200 {"error": "…"} (the
//                          operation failed) | 400 {"error": "…"} (refused)
//   POST /__bridge/batch   {"calls": [{"name": …, "args": […]}, …]}
//                          200 application/x-ndjson: one line per call,
//                          {"index": I, "result": …} or {"index": I,
//                          "error": "…"}, written as each call finishes (so
//                          in the order they finish; I is the call's place
//                          in the list). Every call runs as a single call
//                          does, on a thread of its own; an entry that is
//                          not a call is refused on its own line. 400
//                          {"error": "…"} when the body is no batch.
//   GET  /__bridge/events  text/event-stream: "event: NAME", "data: JSON"
//   POST /__bridge/shell   {"op": "openURL", "url": "…"} or {"op": "quit"}
//                          200 {"result": null} | 400 {"error": "…"} (any
//                          other body)
//   POST /__upload         the file's bytes as the body, its name in the
//                          header X-Brevalo-Name (percent-encoded UTF-8):
//                          200 {"path": "…"} where it was staged | 413
//                          {"error": "…"} over a limit | 400 without a name
//                          (uploads.h)
//   GET  /__download?path=P  an output of this server's runs, as an
//                          attachment | 404 for any other path
//   POST /__download/all   {"paths": ["…", …]}: those that are outputs, as
//                          one zip "brevalo.zip" | 404 when none is
//   anything else          the asset server (pages, then local files)
//
// Bodies are read as shell/bridge/request.h reads page messages (nesting
// beyond 256 levels is refused with 400). A request that fails the access
// rules gets 403; one that repeats an access header gets 400 (access.h). A
// fault inside a handler answers 500 "internal error", never an exception's
// text. No CORS headers are sent. docs/ARCHITECTURE.md describes the
// protocol.
//
// Ownership: bridge, assets and events are referenced and must outlive the
// server. Thread safety: every connection is served on a thread of its own
// (a call that waits never holds back another connection); Start and
// Stop are for the owning thread.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "base/error.h"
#include "shell/assets/asset_server.h"
#include "shell/bridge/bridge.h"
#include "shell/serve/event_hub.h"
#include "shell/serve/uploads.h"

namespace httplib {
class Server;
}

namespace brevalo::shell::serve {

struct ServerHooks {
  std::function<void()> quit;                            // any thread
  std::function<void(const std::string& url)> open_url;  // any thread
};

class Server {
 public:
  Server(bridge::Bridge& bridge, const assets::AssetServer& assets,
         EventHub& events, std::string token, ServerHooks hooks);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Binds 127.0.0.1:port (0: any free port) and returns the port.
  Result<int> Bind(int port);
  // Serves on a thread of its own until Stop.
  void Start();
  // Ends the event streams, stops serving and waits for the thread.
  void Stop();

  // Where uploads go and which outputs may be downloaded; without it the
  // upload and download routes answer 404. Borrowed; outlives the server.
  // Set before Start.
  void SetUploads(Uploads* uploads) { uploads_ = uploads; }

  int port() const { return port_; }
  // "http://127.0.0.1:PORT/?token=TOKEN".
  std::string Address() const;

 private:
  void Route();
  void RouteTransfers();

  bridge::Bridge& bridge_;
  const assets::AssetServer& assets_;
  EventHub& events_;
  const std::string token_;
  const ServerHooks hooks_;
  std::unique_ptr<httplib::Server> http_;
  std::thread thread_;
  int port_ = 0;
  Uploads* uploads_ = nullptr;
};

}  // namespace brevalo::shell::serve
