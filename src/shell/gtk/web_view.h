// The web view that shows the pages: a WebKitWebView whose pages come from
// the custom scheme "brevalo" (answered by the asset server), with the page
// runtime injected at document start and its message channel connected.
//
// Navigation stays on the pages' own origin: a link to anything else opens
// with the system's default handler, and pages cannot open new windows.
//
// Thread safety: main loop only, except Evaluate, which any thread may call.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/assets/asset_server.h"
#include "shell/gtk/script_batch.h"
#include "shell/options.h"

namespace brevalo::shell::gtk {

inline constexpr const char* kScheme = "brevalo";
inline constexpr const char* kStartUri = "brevalo://app/";

// How long the first script bound for the page waits for others, and how
// many go to the page in one evaluation; a larger burst goes in one
// evaluation per kGatherMs.
inline constexpr unsigned kGatherMs = 15;
inline constexpr size_t kScriptsPerEvaluation = 250;

struct WebViewHooks {
  // A message the page runtime posted (a JSON text).
  std::function<void(const std::string& message)> message;
  // A page has finished loading.
  std::function<void()> loaded;
  // Files were dropped at (x, y) in the view.
  std::function<void(int x, int y, std::vector<std::string> paths)> dropped;
  // A link leads away from the pages.
  std::function<void(const std::string& uri)> external_link;
};

class WebView {
 public:
  WebView(const assets::AssetServer& assets, const WindowOptions& options,
          bool developer_tools, WebViewHooks hooks);
  ~WebView();
  WebView(const WebView&) = delete;
  WebView& operator=(const WebView&) = delete;

  GtkWidget* widget() const { return GTK_WIDGET(view_); }
  void Load(const std::string& uri);
  // Whether the view shows a document of the pages' own origin.
  bool ShowsOwnPages() const;

  // Runs a script in the page; the result is dropped. Any thread. Scripts
  // run in the order of the calls, gathered for up to kGatherMs and at most
  // kScriptsPerEvaluation to one evaluation (ScriptBatch).
  void Evaluate(std::string script);

  // Runs the body of an async function and hands its result, as JSON text
  // (or "error: TEXT"), to `done` on the main loop.
  void EvaluateAsync(const std::string& body,
                     std::function<void(std::string)> done);

  // Injects the start-up trace's script into every page at document start,
  // after the runtime, and prints what it posts to "brevaloTrace"
  // (startup_trace.h). Call before Load.
  void InjectTrace(const std::string& script);

 private:
  static void OnSchemeRequest(WebKitURISchemeRequest* request, gpointer self);
  static void OnScriptMessage(WebKitUserContentManager*,
                              WebKitJavascriptResult* result, gpointer self);
  static void OnTraceMessage(WebKitUserContentManager*,
                             WebKitJavascriptResult* result, gpointer self);
  static void OnLoadChanged(WebKitWebView*, WebKitLoadEvent event,
                            gpointer self);
  static gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                 WebKitPolicyDecisionType type, gpointer self);
  static GtkWidget* OnCreate(WebKitWebView*, WebKitNavigationAction* action,
                             gpointer self);
  static gboolean OnContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*,
                                WebKitHitTestResult* hit, gpointer self);
  static void OnDragDataReceived(GtkWidget*, GdkDragContext* context, gint x,
                                 gint y, GtkSelectionData* data, guint info,
                                 guint time, gpointer self);
  static gboolean OnDragDrop(GtkWidget*, GdkDragContext* context, gint x,
                             gint y, guint time, gpointer self);
  static void ServeInPool(gpointer request, gpointer self);
  static gboolean FlushScripts(gpointer pending);

  const assets::AssetServer& assets_;
  const bool developer_tools_;
  WebViewHooks hooks_;
  WebKitWebView* view_ = nullptr;
  GThreadPool* file_pool_ = nullptr;  // answers local file requests
  // The file list of the drag in progress, read when it is dropped.
  GdkDragContext* drag_context_ = nullptr;
  std::vector<std::string> drag_paths_;
  // Scripts waiting for the next flush, shared with the flush's timer so
  // that a timer firing after the view is gone finds `view` null.
  struct PendingScripts {
    ScriptBatch batch;
    WebKitWebView* view = nullptr;  // main loop only
  };
  std::shared_ptr<PendingScripts> scripts_ = std::make_shared<PendingScripts>();
};

}  // namespace brevalo::shell::gtk
