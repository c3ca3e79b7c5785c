#include "shell/serve/serve_shell.h"

#include <fmt/format.h>
#include <glib-unix.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <thread>

#include "base/console.h"
#include "shell/assets/asset_server.h"
#include "shell/bridge/bridge.h"
#include "shell/gtk_dialogs/dialogs.h"
#include "shell/gtk_dialogs/gtk_context.h"
#include "shell/gtk_dialogs/main_loop.h"
#include "shell/log_sink.h"
#include "shell/serve/access.h"
#include "shell/serve/event_hub.h"
#include "shell/serve/server.h"
#include "shell/serve/uploads.h"

namespace brevalo::shell::serve {

Status RunServe(ShellOptions& options, int port, UploadLimits limits) {
  g_set_prgname("brevalo");
  // Dialogs need a display; everything else runs without one.
  bool display = gtk_init_check(nullptr, nullptr);

  // Files from the browser, and the outputs it may take back.
  auto staged = Uploads::Create(limits);
  if (!staged) return Fail(staged.error());
  Uploads* uploads = staged->release();  // as long as the context

  // These live until the process ends: call threads may outlast the loop.
  auto* events = new EventHub();
  auto* dialogs = new gtk::Dialogs(display);
  auto* log = new LogSink(options.log_level);
  auto* context = new gtk::GtkShellContext(
      *log,
      [events, uploads](std::string_view name, const nlohmann::json& data) {
        if (name == "conversion:complete" && data.contains("path") &&
            data["path"].is_string()) {
          uploads->NoteOutput(data["path"].get<std::string>());
        }
        events->Publish(name, data);
      },
      *dialogs);
  auto* bridge = new bridge::Bridge(std::move(options.bindings));
  auto* assets = new assets::AssetServer(
      assets::EmbeddedPages(), std::string(assets::kEmbeddedPagesPrefix),
      options.fallback);

  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  auto quit = [loop] {
    gtk::RunOnMainLoop([loop] { g_main_loop_quit(loop); });
  };
  Server server(
      *bridge, *assets, *events, NewToken(),
      ServerHooks{.quit = quit, .open_url = [context](const std::string& url) {
                    std::thread([context, url] {
                      context->OpenURL(url);
                    }).detach();
                  }});
  server.SetUploads(uploads);
  Result<int> bound = server.Bind(port);
  if (!bound) return Fail(bound.error());

  bridge->StartUp([&options, context] {
    if (options.startup) options.startup(*context);
  });
  server.Start();
  // On a line of its own, whatever start-up printed before it: a person or
  // a script copies the address from it.
  console::WriteLine("Brevalo is serving at " + server.Address());

  auto on_signal = [](gpointer data) -> gboolean {
    g_main_loop_quit(static_cast<GMainLoop*>(data));
    return G_SOURCE_CONTINUE;
  };
  g_unix_signal_add(SIGTERM, on_signal, loop);
  g_unix_signal_add(SIGINT, on_signal, loop);
  g_main_loop_run(loop);

  server.Stop();
  uploads->RemoveFolder();
  if (options.shutdown) options.shutdown(*context);
  return {};
}

}  // namespace brevalo::shell::serve
