/*
 * Shows the program's window and carries messages between its page and the backend. RunDesktop
 * either hands its files to an instance that is already running, or builds one DesktopShell and
 * blocks in its Run until the main loop ends. Page messages arrive in OnMessage on the main loop;
 * bound calls go through the bridge to threads of their own, and answers, events and file lists
 * travel back as scripts given to the web view. The window and view exist only once Run has made
 * them, so files opened earlier are queued, and the start-up hook, which may emit events, starts
 * after both.
 */
#include "shell/gtk/desktop_shell.h"

#include <fmt/format.h>
#include <glib-unix.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

#include "shell/assets/asset_server.h"
#include "shell/bridge/bridge.h"
#include "shell/bridge/request.h"
#include "shell/gtk/smoke_check.h"
#include "shell/gtk/startup_trace.h"
#include "shell/gtk/web_view.h"
#include "shell/gtk/window.h"
#include "shell/gtk_dialogs/dialogs.h"
#include "shell/gtk_dialogs/gtk_context.h"
#include "shell/gtk_dialogs/main_loop.h"
#include "shell/log_sink.h"

namespace brevalo::shell::gtk {

namespace {

using bridge::CallOutcome;
using bridge::DumpJson;
using nlohmann::json;

// Builds the script that answers one page request: id 7 with a null result gives
// `_settle(7,true,null)` behind a guard that does nothing where the page has no `__brevalo`.
// Values go in as JSON text, so quotes in an error text cannot end the script early.
std::string SettleScript(const json& id, bool ok, const json& value) {
  return fmt::format("window.__brevalo&&window.__brevalo._settle({},{},{})",
                     DumpJson(id), ok ? "true" : "false", DumpJson(value));
}

class DesktopShell {
 public:
  // Moves the bindings out of `options` but keeps a reference to the rest, so `options` must
  // outlive the shell and cannot supply bindings to a second one.
  explicit DesktopShell(ShellOptions& options)
      : options_(options),
        bridge_(std::move(options.bindings)),
        assets_(assets::EmbeddedPages(),
                std::string(assets::kEmbeddedPagesPrefix), options.fallback),
        dialogs_(true),
        log_(options.log_level),
        context_(
            log_,
            [this](std::string_view name, const json& data) {
              EmitToPage(name, data);
            },
            dialogs_) {}

  // Hands files to the page as if dropped (queued until the page has
  // loaded) and brings the window to the front. Main loop only.
  void OpenFiles(std::vector<std::string> paths) {
    // An empty list, as "activate" passes, queues nothing and only raises the window.
    if (!paths.empty()) launch_files_.push_back(std::move(paths));
    if (page_loaded_) SendLaunchFiles();
    // Null when RunDesktop queues its own launch files, which happens before Run.
    if (window_) gtk_window_present(window_->window());
  }

  // Builds the window and view, connects the signals, starts the hook and the page load, then
  // blocks in gtk_main. The callbacks use both `window_` and `view_`, so neither may be created
  // later than the wiring.
  void Run() {
    window_ = std::make_unique<Window>(options_.window);
#ifdef BREVALO_DEVELOPMENT
    constexpr bool kDeveloperTools = true;
#else
    constexpr bool kDeveloperTools = false;
#endif
    view_ = std::make_unique<WebView>(
        assets_, options_.window, kDeveloperTools,
        WebViewHooks{
            .message = [this](const std::string& m) { OnMessage(m); },
            .loaded = [this] { OnLoaded(); },
            .dropped =
                [this](int x, int y, std::vector<std::string> paths) {
                  // JSON text serves as the script's array literal, which keeps quotes and
                  // backslashes in file names from breaking it.
                  view_->Evaluate(fmt::format(
                      "window.__brevalo&&window.__brevalo._drop({},{},{})", x,
                      y, DumpJson(json(paths))));
                },
            .external_link =
                [this](const std::string& uri) { context_.OpenURL(uri); },
        });
    if (auto trace = StartupTrace::FromEnvironment()) {
      if (!trace->script().empty()) view_->InjectTrace(trace->script());
      // Connected before Show, so the first mapping is caught; returning FALSE lets other handlers
      // see the event.
      g_signal_connect(window_->window(), "map-event",
                       G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer) {
                         StartupTrace::Mark("mapped");
                         return FALSE;
                       }),
                       nullptr);
    }
    window_->SetContent(view_->widget());
    window_->OnStateChanged([this] { SendWindowState(); });
    dialogs_.SetParent(window_->window());
    SetWindowIcon();

    g_signal_connect(window_->window(), "delete-event",
                     G_CALLBACK(OnDeleteEvent), this);
    // Destroying the window is what ends gtk_main below and lets the shutdown hook run.
    g_signal_connect(window_->window(), "destroy", G_CALLBACK(gtk_main_quit),
                     nullptr);
    // GLib runs these callbacks from the main loop, not inside the signal handler, so they may use
    // GTK.
    g_unix_signal_add(SIGTERM, OnQuitSignal, this);
    g_unix_signal_add(SIGINT, OnQuitSignal, this);

    // The start-up hook runs beside the opening of the window; page calls
    // wait for it in the bridge.
    bridge_.StartUp([this] {
      // The hook is optional, but StartUp is called regardless: without it the bridge would hold
      // back page calls forever.
      if (options_.startup) options_.startup(context_);
      StartupTrace::Mark("services-started");
    });
    view_->Load(kStartUri);
    window_->Show();
    gtk_main();

    // Runs on the main thread after the loop has ended; operations on bridge threads may still be
    // busy, as nothing here joins them.
    if (options_.shutdown) options_.shutdown(context_);
  }

 private:
  void EmitToPage(std::string_view name, const json& data) {
    view_->Evaluate(
        fmt::format("window.__brevalo&&window.__brevalo._emit({},{})",
                    DumpJson(json(std::string(name))), DumpJson(data)));
  }

  void OnMessage(const std::string& text) {
    // Messages are read without exceptions: this runs on the main loop,
    // where an escaping exception would end the program.
    bridge::PageMessage parsed = bridge::ParseMessage(text);
    json& message = parsed.body;
    // Without an object there is no id to answer, so the message is dropped.
    if (!message.is_object()) return;
    const std::string kind = bridge::TextMember(message, "kind");
    const std::string op = bridge::TextMember(message, "op");
    // Taken out before TakeCall, which takes the message apart. A missing id becomes null.
    json id = message.contains("id") ? std::move(message["id"]) : json();
    if (kind == "call") {
      // Comes ahead of the depth check on purpose: TakeCall fails with kTooDeep and RunCall passes
      // that to the waiting id, where a plain return would leave the page without an answer. The
      // batch branch does the same.
      RunCall(std::move(id), bridge::TakeCall(parsed));
    } else if (kind == "batch") {
      OnBatch(parsed);
    } else if (parsed.too_deep) {
      return;  // no other message nests at all
    } else if (kind == "query") {
      // Answered straight from the window without passing the bridge, so queries work during
      // start-up; an unknown op gives false.
      bool answer = op == "isMaximised"    ? window_->IsMaximised()
                    : op == "isFullscreen" ? window_->IsFullscreen()
                                           : false;
      view_->Evaluate(SettleScript(id, true, answer));
    } else if (kind == "window") {
      if (op == "quit") window_->Quit();
      if (op == "minimise") window_->Minimise();
      if (op == "maximise") window_->Maximise();
      if (op == "toggleMaximise") window_->ToggleMaximise();
      if (op == "fullscreen") window_->Fullscreen();
      if (op == "unfullscreen") window_->Unfullscreen();
    } else if (kind == "openURL") {
      std::string url = bridge::TextMember(message, "url");
      // The thread gets its own copy of the address because `message` dies when OnMessage returns.
      std::thread([this, url] { context_.OpenURL(url); }).detach();
    } else if (kind == "drag") {
      window_->BeginMove();
    } else if (kind == "resize") {
      window_->BeginResize(bridge::TextMember(message, "edge"));
    }
  }

  // Runs a page call and answers its id when it finishes; a call the
  // bridge refused is answered at once. Any thread.
  void RunCall(json id, Result<bridge::CallRequest> call) {
    if (!call) {
      view_->Evaluate(SettleScript(id, false, json(call.error().text())));
      return;
    }
    bridge_.Call(
        std::move(call->name), std::move(call->args),
        [this, id = std::move(id)](CallOutcome outcome) {
          // The page sees a failed and a refused call alike: false with the error text.
          view_->Evaluate(outcome.ok()
                              ? SettleScript(id, true, outcome.result)
                              : SettleScript(id, false, json(outcome.error)));
        });
  }

  // The calls a page task made, each with its own id. A batch refused as a
  // whole answers every id it holds with the reason. `parsed` is an object.
  void OnBatch(bridge::PageMessage& parsed) {
    // Collected before TakeBatch takes the message apart. An entry that is no object still adds a
    // null, keeping positions aligned: calls `[{"id":4}, 5]` give the ids 4 and null.
    std::vector<json> ids;
    if (auto list = parsed.body.find("calls");
        list != parsed.body.end() && list->is_array()) {
      for (const json& call : *list) {
        ids.push_back(call.is_object() ? call.value("id", json()) : json());
      }
    }
    auto calls = bridge::TakeBatch(parsed);
    if (!calls) {
      for (const json& id : ids) {
        view_->Evaluate(SettleScript(id, false, json(calls.error().text())));
      }
      return;
    }
    // Starting thousands of call threads takes a while: not on the main
    // loop, which draws the window.
    std::thread([this, ids = std::move(ids),
                 calls = std::move(*calls)] mutable {
      for (size_t i = 0; i < calls.size(); ++i) {
        // TakeBatch keeps the order and gives one result per entry, so `ids[i]` belongs to
        // `calls[i]`; an entry that was not a call is answered with its own error.
        RunCall(std::move(ids[i]), std::move(calls[i]));
      }
    }).detach();
  }

  // Makes one `_launchFiles` call per queued launch, then empties the queue so that a later load
  // does not deliver the same files again.
  void SendLaunchFiles() {
    for (const std::vector<std::string>& paths : launch_files_) {
      view_->Evaluate(
          fmt::format("window.__brevalo&&window.__brevalo._launchFiles({})",
                      DumpJson(json(paths))));
    }
    launch_files_.clear();
  }

  // May run again if the page reloads: the window state is sent and `dom_ready` called each time,
  // but the smoke check starts only once.
  void OnLoaded() {
    page_loaded_ = true;
    SendLaunchFiles();
    SendWindowState();
    if (options_.dom_ready) {
      std::thread([this] { options_.dom_ready(context_); }).detach();
    }
    if (const char* smoke = std::getenv("BREVALO_SMOKE_TEST");
        smoke != nullptr && *smoke != '\0' && !smoke_started_) {
      smoke_started_ = true;
      RunSmokeCheck(*view_);
    }
  }

  // The doubled braces are fmt's escape for literal ones, giving `_windowState({resizable:true})`.
  void SendWindowState() {
    view_->Evaluate(fmt::format(
        "window.__brevalo&&window.__brevalo._windowState({{resizable:{}}})",
        window_->CanResizeByEdges() ? "true" : "false"));
  }

  // The pages' icon (favicon.ico) doubles as the window's.
  void SetWindowIcon() {
    std::string name =
        std::string(assets::kEmbeddedPagesPrefix) + "/favicon.ico";
    GdkPixbuf* icon = gdk_pixbuf_new_from_resource(name.c_str(), nullptr);
    // A missing or unreadable icon is no error; the window simply goes without it.
    if (icon == nullptr) return;
    gtk_window_set_icon(window_->window(), icon);
    // The window holds its own reference to the icon, so this drops only ours.
    g_object_unref(icon);
  }

  // TRUE keeps the window alive; FALSE lets GTK destroy it, which ends the main loop.
  // `before_close` is asked first, even when closing would only hide the window, and the main loop
  // stands still until it returns.
  static gboolean OnDeleteEvent(GtkWidget* widget, GdkEvent*, gpointer self) {
    auto* shell = static_cast<DesktopShell*>(self);
    if (shell->options_.before_close &&
        shell->options_.before_close(shell->context_)) {
      return TRUE;  // the program asked to stay open
    }
    if (shell->options_.window.hide_on_close) {
      // The program keeps running with its window hidden; a later launch shows it again through
      // OpenFiles.
      gtk_widget_hide(widget);
      return TRUE;
    }
    return FALSE;
  }

  static gboolean OnQuitSignal(gpointer self) {
    static_cast<DesktopShell*>(self)->window_->Quit();
    // Keeps the handler installed, so a second signal calls Quit as well.
    return G_SOURCE_CONTINUE;
  }

  // Members are built in the order declared: `log_` and `dialogs_` must stay above `context_`,
  // whose constructor receives them.
  ShellOptions& options_;
  bridge::Bridge bridge_;
  assets::AssetServer assets_;
  Dialogs dialogs_;
  LogSink log_;
  GtkShellContext context_;
  std::unique_ptr<Window> window_;
  std::unique_ptr<WebView> view_;
  bool smoke_started_ = false;
  // Used on the main thread only, like `launch_files_`, so neither needs a lock.
  bool page_loaded_ = false;
  std::vector<std::vector<std::string>> launch_files_;
};

// Skips files that have no local path, such as those on some remote locations, so the result can
// be shorter than `count` or empty.
std::vector<std::string> PathsOf(GFile** files, gint count) {
  std::vector<std::string> paths;
  for (gint i = 0; i < count; ++i) {
    if (char* path = g_file_get_path(files[i])) {
      paths.emplace_back(path);
      g_free(path);
    }
  }
  return paths;
}

}  // namespace

Status RunDesktop(ShellOptions& options,
                  const std::vector<std::string>& launch_files) {
  StartupTrace::Mark("shell");
  g_set_prgname("brevalo");
  // Reports a missing display by returning false, where gtk_init would end the process.
  if (!gtk_init_check(nullptr, nullptr)) {
    return Fail(
        "cannot open the display (is DISPLAY or WAYLAND_DISPLAY set?); "
        "without one, run brevalo-serve and open the address it prints in a "
        "browser");
  }
  StartupTrace::Mark("display");
  g_set_application_name(options.window.title.c_str());

  // One window per session: a later launch hands its files to the running
  // program over the session bus and ends. Without a session bus every
  // launch opens its own window.
  GApplication* app =
      g_application_new(kApplicationId, G_APPLICATION_HANDLES_OPEN);
  GError* error = nullptr;
  // A failed registration costs only the single-instance behaviour: after the warning this launch
  // goes on to open its own window.
  if (!g_application_register(app, nullptr, &error)) {
    fmt::print(stderr, "WAR | single instance unavailable: {}\n",
               error->message);
    g_clear_error(&error);
  } else if (g_application_get_is_remote(app)) {
    std::vector<GFile*> files;
    for (const std::string& path : launch_files) {
      files.push_back(g_file_new_for_path(path.c_str()));
    }
    if (files.empty()) {
      // With no files to pass on, this asks the running instance just to come to the front.
      g_application_activate(app);
    } else {
      g_application_open(app, files.data(), gint(files.size()), "");
    }
    if (GDBusConnection* bus = g_application_get_dbus_connection(app)) {
      // The request is only queued for sending, and this process ends soon after; flushing waits
      // until it has been written to the bus.
      g_dbus_connection_flush_sync(bus, nullptr, nullptr);
    }
    for (GFile* file : files) g_object_unref(file);
    g_object_unref(app);
    return {};
  }

  StartupTrace::Mark("registered");
  // The shell lives until the process ends: bridge threads and events may
  // still reach it while the program winds down.
  auto* shell = new DesktopShell(options);
  // The application object is never run itself: gtk_main dispatches its bus messages, so both
  // handlers run on the main loop, as OpenFiles requires.
  g_signal_connect(app, "activate",
                   G_CALLBACK(+[](GApplication*, gpointer self) {
                     static_cast<DesktopShell*>(self)->OpenFiles({});
                   }),
                   shell);
  g_signal_connect(
      app, "open",
      G_CALLBACK(
          +[](GApplication*, GFile** files, gint count, gchar*, gpointer self) {
            static_cast<DesktopShell*>(self)->OpenFiles(PathsOf(files, count));
          }),
      shell);
  // Run has not started yet, so this only queues the files; OnLoaded delivers them.
  if (!launch_files.empty()) shell->OpenFiles(launch_files);
  shell->Run();
  return {};
}

}  // namespace brevalo::shell::gtk
