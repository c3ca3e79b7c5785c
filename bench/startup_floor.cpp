// The floor of bench/startup: the least a GTK 3 + WebKitGTK window can do
// to show a page. It opens a 960x640 window with a web view on a web
// context of its own, serves one empty document from a custom URI scheme
// (as the program serves its pages) and ends once that document has
// finished loading. Prints the same "BREVALO_STARTUP <step> <microseconds
// since the epoch>" lines as the program's start-up trace: main, display,
// mapped, committed, loaded.
//
//   bench_startup_floor DATA_DIR   (local storage and cache under DATA_DIR)
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace {

void Mark(const char* step) {
  auto now = std::chrono::system_clock::now().time_since_epoch();
  std::printf(
      "BREVALO_STARTUP %s %lld\n", step,
      static_cast<long long>(
          std::chrono::duration_cast<std::chrono::microseconds>(now).count()));
  std::fflush(stdout);
}

constexpr char kEmptyPage[] =
    "<!doctype html><html><head><meta charset=\"utf-8\"><title>floor</title>"
    "</head><body></body></html>";

void ServeEmptyPage(WebKitURISchemeRequest* request, gpointer) {
  GInputStream* stream = g_memory_input_stream_new_from_data(
      kEmptyPage, sizeof kEmptyPage - 1, nullptr);
  webkit_uri_scheme_request_finish(request, stream, sizeof kEmptyPage - 1,
                                   "text/html");
  g_object_unref(stream);
}

void OnLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer) {
  if (event == WEBKIT_LOAD_COMMITTED) Mark("committed");
  if (event == WEBKIT_LOAD_FINISHED) {
    Mark("loaded");
    gtk_main_quit();
  }
}

}  // namespace

int main(int argc, char** argv) {
  Mark("main");
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DATA_DIR\n", argv[0]);
    return 2;
  }
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "cannot open the display\n");
    return 1;
  }
  Mark("display");
  std::string data = std::string(argv[1]) + "/data";
  std::string cache = std::string(argv[1]) + "/cache";
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
      "base-data-directory", data.c_str(), "base-cache-directory",
      cache.c_str(), nullptr);
  WebKitWebContext* context =
      webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);
  webkit_web_context_register_uri_scheme(context, "floor", ServeEmptyPage,
                                         nullptr, nullptr);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 960, 640);
  g_signal_connect(window, "map-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer) {
                     Mark("mapped");
                     return FALSE;
                   }),
                   nullptr);
  GtkWidget* view = GTK_WIDGET(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, nullptr));
  g_object_unref(context);
  g_signal_connect(view, "load-changed", G_CALLBACK(OnLoadChanged), nullptr);
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "floor://page/");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
