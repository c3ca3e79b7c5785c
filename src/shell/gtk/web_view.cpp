/*
 * Hosts the embedded pages in a WebKitGTK view and carries traffic both ways between page and
 * shell. The constructor sets up the custom scheme, the page runtime and the signal handlers
 * before Load starts a page. Page requests are answered from embedded assets on the main loop, or
 * in a thread pool that hands the answer back. Page messages go to the message hook; scripts for
 * the page are gathered by Evaluate and run in batches by FlushScripts. Signal handlers get the
 * object as a raw pointer, so it has to stay in place while the view can emit.
 */
#include "shell/gtk/web_view.h"

#include <utility>

#include "shell/gtk/startup_trace.h"
#include "shell/gtk_dialogs/main_loop.h"
#include "shell/runtime/runtime_script.h"

namespace brevalo::shell::gtk {

namespace {

// Decodes a request path before the asset lookup, so "/a%20b.js" is looked up as "/a b.js"; a
// missing path means "/".
std::string PercentDecoded(const char* path) {
  if (path == nullptr) return "/";
  gchar* decoded = g_uri_unescape_string(path, nullptr);
  // An escape that decodes to a NUL byte, or a broken one, is kept as it came.
  std::string result = decoded != nullptr ? decoded : path;
  g_free(decoded);
  return result;
}

// Wraps the answer in GLib's bytes, stream and response objects and completes the request.
// g_bytes_new copies the body, so the answer may go afterwards; the three unrefs drop the
// references made here, while the request stays the caller's.
void Finish(WebKitURISchemeRequest* request, assets::Answer answer) {
  gsize size = answer.body.size();
  GBytes* bytes = g_bytes_new(answer.body.data(), size);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  webkit_uri_scheme_response_set_status(response, answer.status, nullptr);
  webkit_uri_scheme_response_set_content_type(response,
                                              answer.content_type.c_str());
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// Decides both which navigations stay in the view and whether page messages are heard. The colon
// is part of the match, so a longer scheme that merely begins with the same letters does not pass.
bool IsOwnPage(const char* uri) {
  if (uri == nullptr) return false;
  std::string_view text(uri);
  return text.starts_with(std::string(kScheme) + ":") || text == "about:blank";
}

}  // namespace

WebView::WebView(const assets::AssetServer& assets,
                 const WindowOptions& options, bool developer_tools,
                 WebViewHooks hooks)
    : assets_(assets),
      developer_tools_(developer_tools),
      hooks_(std::move(hooks)) {
  // Page data (local storage) lives in the user's data folder.
  std::string data_dir =
      std::string(g_get_user_data_dir()) + "/brevalo/webview";
  std::string cache_dir = std::string(g_get_user_cache_dir()) + "/brevalo";
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", data_dir.c_str(), "base-cache-directory",
      cache_dir.c_str(), nullptr);
  WebKitWebContext* context =
      webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);

  webkit_web_context_register_uri_scheme(context, kScheme, OnSchemeRequest,
                                         this, nullptr);
  WebKitSecurityManager* security =
      webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security,
                                                              kScheme);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  std::string runtime = RuntimeScript();
  // Runs before the page's own scripts, so they find the runtime in place, and in the top frame
  // only.
  WebKitUserScript* script = webkit_user_script_new(
      runtime.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  // Connected before the name is registered, so that no early message is missed.
  g_signal_connect(content, "script-message-received::brevalo",
                   G_CALLBACK(OnScriptMessage), this);
  webkit_user_content_manager_register_script_message_handler(content,
                                                              "brevalo");

  view_ =
      WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                   "user-content-manager", content, nullptr));
  // A new widget starts with a floating reference; sinking it makes this object an owner until the
  // destructor, whatever a container does.
  g_object_ref_sink(view_);
  scripts_->view = view_;
  g_object_unref(content);
  g_object_unref(context);

  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  webkit_settings_set_enable_developer_extras(settings, developer_tools_);
  webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);

  GdkRGBA background{
      options.background.red / 255.0, options.background.green / 255.0,
      options.background.blue / 255.0, options.background.alpha / 255.0};
  webkit_web_view_set_background_color(view_, &background);

  g_signal_connect(view_, "load-changed", G_CALLBACK(OnLoadChanged), this);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(OnDecidePolicy), this);
  g_signal_connect(view_, "create", G_CALLBACK(OnCreate), this);
  g_signal_connect(view_, "context-menu", G_CALLBACK(OnContextMenu), this);
  if (options.file_drop) {
    g_signal_connect(view_, "drag-data-received",
                     G_CALLBACK(OnDragDataReceived), this);
    g_signal_connect(view_, "drag-drop", G_CALLBACK(OnDragDrop), this);
  }

  file_pool_ = g_thread_pool_new(ServeInPool, this, 8, FALSE, nullptr);
}

WebView::~WebView() {
  // A flush timer may still be pending and shares scripts_; the null view tells it to drop what it
  // takes.
  scripts_->view = nullptr;
  if (drag_context_ != nullptr) g_object_unref(drag_context_);
  g_object_unref(view_);
  // The pool and its pending requests are left to the end of the process.
}

void WebView::Load(const std::string& uri) {
  webkit_web_view_load_uri(view_, uri.c_str());
}

bool WebView::ShowsOwnPages() const {
  return IsOwnPage(webkit_web_view_get_uri(view_));
}

void WebView::Evaluate(std::string script) {
  // When a flush is already scheduled, the script just joins it; the first one after a quiet spell
  // starts the timer.
  if (!scripts_->batch.Add(std::move(script))) return;
  // g_timeout_add_full attaches to the main loop's context from any thread.
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, kGatherMs, &WebView::FlushScripts,
      new std::shared_ptr<PendingScripts>(scripts_), [](gpointer pending) {
        delete static_cast<std::shared_ptr<PendingScripts>*>(pending);
      });
}

// Runs on the main loop, once per kGatherMs while scripts remain. Take clears the scheduled flag
// under its lock in the same step that reports nothing more, so a script added just after it
// starts a new timer and is not stranded.
gboolean WebView::FlushScripts(gpointer pending) {
  PendingScripts& scripts =
      **static_cast<std::shared_ptr<PendingScripts>*>(pending);
  ScriptBatch::Taken taken = scripts.batch.Take(kScriptsPerEvaluation);
  if (!taken.script.empty() && scripts.view != nullptr) {
    webkit_web_view_evaluate_javascript(
        scripts.view, taken.script.c_str(),
        static_cast<gssize>(taken.script.size()), nullptr, nullptr, nullptr,
        nullptr, nullptr);
  }
  return taken.more ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

// Runs the text as the body of an async function in the page and passes its settled value on as
// JSON, or "error: " and the message when it fails. The callback is moved to the heap because the
// C callback cannot capture; the unique_ptr inside takes it back, so it is freed on both paths.
void WebView::EvaluateAsync(const std::string& body,
                            std::function<void(std::string)> done) {
  auto* callback = new std::function<void(std::string)>(std::move(done));
  webkit_web_view_call_async_javascript_function(
      view_, body.c_str(), static_cast<gssize>(body.size()), nullptr, nullptr,
      nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::function<void(std::string)>> done(
            static_cast<std::function<void(std::string)>*>(data));
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
            WEBKIT_WEB_VIEW(source), result, &error);
        if (value == nullptr) {
          std::string text = std::string("error: ") +
                             (error != nullptr ? error->message : "unknown");
          if (error != nullptr) g_error_free(error);
          (*done)(text);
          return;
        }
        gchar* json = jsc_value_to_json(value, 0);
        std::string text = json != nullptr ? json : "null";
        g_free(json);
        g_object_unref(value);
        (*done)(text);
      },
      callback);
}

// Added after the runtime script, so it runs after it. It takes effect for documents loaded later,
// so the call belongs before Load.
void WebView::InjectTrace(const std::string& script) {
  WebKitUserContentManager* content =
      webkit_web_view_get_user_content_manager(view_);
  WebKitUserScript* user_script = webkit_user_script_new(
      script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, user_script);
  webkit_user_script_unref(user_script);
  g_signal_connect(content, "script-message-received::brevaloTrace",
                   G_CALLBACK(OnTraceMessage), this);
  webkit_user_content_manager_register_script_message_handler(content,
                                                              "brevaloTrace");
}

void WebView::OnTraceMessage(WebKitUserContentManager*,
                             WebKitJavascriptResult* result, gpointer) {
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  gchar* text = jsc_value_to_string(value);
  StartupTrace::Report(text != nullptr ? text : "");
  g_free(text);
}

void WebView::OnSchemeRequest(WebKitURISchemeRequest* request, gpointer self) {
  auto* view = static_cast<WebView*>(self);
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  std::string_view verb = method != nullptr ? method : "GET";
  if (verb == "GET" || verb == "HEAD") {
    std::string path =
        PercentDecoded(webkit_uri_scheme_request_get_path(request));
    if (auto embedded = view->assets_.FindEmbedded(path)) {
      Finish(request, std::move(*embedded));
      return;
    }
  }
  // Files on disk can be large: read them off the main loop.
  g_object_ref(request);
  // The reference taken above keeps the request alive after this handler returns; ServeInPool
  // releases it after finishing.
  g_thread_pool_push(view->file_pool_, request, nullptr);
}

// Does the slow reading on a pool thread, then posts the completion back, because WebKitGTK
// objects belong to the main loop's thread.
void WebView::ServeInPool(gpointer data, gpointer self) {
  auto* request = static_cast<WebKitURISchemeRequest*>(data);
  auto* view = static_cast<WebView*>(self);
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  std::string path =
      PercentDecoded(webkit_uri_scheme_request_get_path(request));
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  assets::Answer answer =
      view->assets_.Serve(method != nullptr ? method : "GET", path,
                          assets::QueryOf(uri != nullptr ? uri : ""));
  RunOnMainLoop([request, answer = std::move(answer)]() mutable {
    Finish(request, std::move(answer));
    g_object_unref(request);
  });
}

// Hands a page's text message to the hook. The view's current address is tested for each message,
// not once at load; other value types are dropped.
void WebView::OnScriptMessage(WebKitUserContentManager*,
                              WebKitJavascriptResult* result, gpointer self) {
  auto* view = static_cast<WebView*>(self);
  // Only the pages themselves may talk to the shell.
  if (!view->ShowsOwnPages() || !view->hooks_.message) return;
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_string(value)) return;
  gchar* text = jsc_value_to_string(value);
  std::string message = text != nullptr ? text : "";
  g_free(text);
  view->hooks_.message(message);
}

void WebView::OnLoadChanged(WebKitWebView*, WebKitLoadEvent event,
                            gpointer self) {
  auto* view = static_cast<WebView*>(self);
  if (event == WEBKIT_LOAD_COMMITTED) StartupTrace::Mark("committed");
  if (event == WEBKIT_LOAD_FINISHED) StartupTrace::Mark("loaded");
  // Finished is also reported after a failed load, and again for each later load, so the hook can
  // run more than once.
  if (event == WEBKIT_LOAD_FINISHED && view->hooks_.loaded) {
    view->hooks_.loaded();
  }
}

// Returning FALSE leaves the default action; TRUE says the decision was made here. An outside link
// the user clicked is ignored and passed to external_link, while the same address set by a script
// is just ignored.
gboolean WebView::OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                 WebKitPolicyDecisionType type, gpointer self) {
  auto* view = static_cast<WebView*>(self);
  // Tested first, because a response decision is not a navigation decision and the cast below
  // would not hold.
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(
          WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri =
      webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && IsOwnPage(uri)) {
    return FALSE;  // the default: go ahead
  }
  // Leaving the pages, or a new window: hand user-chosen links to the system.
  webkit_policy_decision_ignore(decision);
  if (uri != nullptr && webkit_navigation_action_is_user_gesture(action) &&
      view->hooks_.external_link) {
    view->hooks_.external_link(uri);
  }
  return TRUE;
}

GtkWidget* WebView::OnCreate(WebKitWebView*, WebKitNavigationAction*,
                             gpointer) {
  return nullptr;
}

gboolean WebView::OnContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*,
                                WebKitHitTestResult* hit, gpointer self) {
  auto* view = static_cast<WebView*>(self);
  if (view->developer_tools_) return FALSE;
  // Keep cut, copy and paste for text; no menu (Reload, Back) elsewhere.
  bool text = webkit_hit_test_result_context_is_editable(hit) ||
              webkit_hit_test_result_context_is_selection(hit);
  return text ? FALSE : TRUE;
}

// GTK may deliver the data while the pointer is still moving, so the paths are stored here and
// used in OnDragDrop. New data replaces the old, so repeated deliveries add no duplicates.
void WebView::OnDragDataReceived(GtkWidget*, GdkDragContext* context, gint,
                                 gint, GtkSelectionData* data, guint, guint,
                                 gpointer self) {
  auto* view = static_cast<WebView*>(self);
  gchar** uris = gtk_selection_data_get_uris(data);
  if (uris == nullptr) return;
  std::vector<std::string> paths;
  for (gchar** uri = uris; *uri != nullptr; ++uri) {
    gchar* path = g_filename_from_uri(*uri, nullptr, nullptr);
    if (path != nullptr) paths.emplace_back(path);
    g_free(path);
  }
  g_strfreev(uris);
  if (view->drag_context_ != nullptr) g_object_unref(view->drag_context_);
  // Holding a reference keeps the context's address from being reused, so the pointer comparison
  // in OnDragDrop cannot match a later drag.
  view->drag_context_ = GDK_DRAG_CONTEXT(g_object_ref(context));
  view->drag_paths_ = std::move(paths);
}

gboolean WebView::OnDragDrop(GtkWidget*, GdkDragContext* context, gint x,
                             gint y, guint, gpointer self) {
  auto* view = static_cast<WebView*>(self);
  // Paths left from a drag that never dropped belong to another context and are not reported.
  if (context == view->drag_context_ && !view->drag_paths_.empty() &&
      view->hooks_.dropped) {
    view->hooks_.dropped(x, y, std::move(view->drag_paths_));
  }
  view->drag_paths_.clear();
  if (view->drag_context_ != nullptr) g_object_unref(view->drag_context_);
  view->drag_context_ = nullptr;
  return FALSE;  // the web view's own drop handling goes on
}

}  // namespace brevalo::shell::gtk
