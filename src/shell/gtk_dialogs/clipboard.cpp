/*
 * Turns GTK's callback-driven clipboard into calls that block until there is an answer. Each call
 * queues its work for the main loop and waits on a future, which the GTK callbacks fulfil through
 * a shared promise. Reading takes two requests in a row, first the offered types and then the
 * bytes of the chosen one; writing leaves a heap copy with GTK, which serves later pastes from it.
 */
#include "shell/gtk_dialogs/clipboard.h"

#include <gtk/gtk.h>

#include <array>
#include <chrono>
#include <future>
#include <memory>
#include <string_view>

#include "shell/gtk_dialogs/main_loop.h"

namespace brevalo::shell::gtk {
namespace {

using namespace std::chrono_literals;

// The clipboard's image types the program takes in, in the order asked for:
// an application that offers several gives its own first.
constexpr std::array<std::string_view, 6> kImageTypes = {
    "image/png", "image/jpeg", "image/webp",
    "image/gif", "image/avif", "image/tiff"};
// One limit for the whole call: the time in the main loop's queue and, when reading, both requests
// count against it.
constexpr auto kAnswerWait = 5s;

bool HasDisplay() { return gdk_display_get_default() != nullptr; }

// Runs `work` on the main loop and waits for what it promises.
template <typename T>
T OnMainLoop(std::function<void(std::shared_ptr<std::promise<T>>)> work,
             T on_timeout) {
  // Shared because the wait below can give up first: a callback that answers late still finds a
  // live promise, and its value is simply dropped.
  auto promise = std::make_shared<std::promise<T>>();
  std::future<T> answer = promise->get_future();
  RunOnMainLoop([work, promise] { work(promise); });
  if (answer.wait_for(kAnswerWait) != std::future_status::ready) {
    // Giving up cancels nothing; a write that timed out may still take the clipboard afterwards.
    return on_timeout;
  }
  return answer.get();
}

}  // namespace

Result<ClipboardImage> ReadClipboardImage() {
  if (!HasDisplay()) return Fail("no display");
  using Answer = Result<ClipboardImage>;
  return OnMainLoop<Answer>(
      [](std::shared_ptr<std::promise<Answer>> promise) {
        GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
        // GTK passes callbacks a bare pointer, so a share of the promise travels in a heap box;
        // the callback takes it over and frees it on each way out.
        auto* held = new std::shared_ptr<std::promise<Answer>>(promise);
        gtk_clipboard_request_targets(
            clipboard,
            [](GtkClipboard* clipboard, GdkAtom* targets, gint count,
               gpointer data) {
              std::unique_ptr<std::shared_ptr<std::promise<Answer>>> promise(
                  static_cast<std::shared_ptr<std::promise<Answer>>*>(data));
              // The program's order decides, not the offering application's: for an offer of
              // image/jpeg then image/png, image/png is asked for. When no types arrive the inner
              // loop does not run, and the answer is that there is no image.
              for (std::string_view type : kImageTypes) {
                for (gint i = 0; i < count; ++i) {
                  gchar* name = gdk_atom_name(targets[i]);
                  const bool match = name != nullptr && type == name;
                  g_free(name);
                  if (!match) continue;
                  // The second answer comes after this callback has returned and freed its box, so
                  // the request carries its own share of the promise and the type's name.
                  auto* asked =
                      new std::pair<std::shared_ptr<std::promise<Answer>>,
                                    std::string>(*promise, std::string(type));
                  gtk_clipboard_request_contents(
                      clipboard, targets[i],
                      [](GtkClipboard*, GtkSelectionData* selection,
                         gpointer data) {
                        std::unique_ptr<std::pair<
                            std::shared_ptr<std::promise<Answer>>, std::string>>
                            asked(static_cast<std::pair<
                                      std::shared_ptr<std::promise<Answer>>,
                                      std::string>*>(data));
                        gint length = 0;
                        const guchar* bytes =
                            gtk_selection_data_get_data_with_length(selection,
                                                                    &length);
                        // A failed transfer shows as null data or a negative length; an empty one
                        // is refused as well.
                        if (bytes == nullptr || length <= 0) {
                          asked->first->set_value(
                              Fail("the clipboard's image could not be read"));
                          return;
                        }
                        // The bytes belong to the selection and last only for this callback, hence
                        // the copy.
                        asked->first->set_value(ClipboardImage{
                            std::string(reinterpret_cast<const char*>(bytes),
                                        size_t(length)),
                            asked->second});
                      },
                      asked);
                  // Stops at the first match: a second request would set the same promise again,
                  // which throws.
                  return;
                }
              }
              (*promise)->set_value(Fail("the clipboard holds no image"));
            },
            held);
      },
      Answer(Fail("the clipboard did not answer")));
}

Status WriteClipboardImage(const ClipboardImage& image) {
  if (!HasDisplay()) return Fail("no display");
  return OnMainLoop<Status>(
      [image](std::shared_ptr<std::promise<Status>> promise) {
        GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
        GtkTargetEntry target{const_cast<gchar*>(image.mime.c_str()), 0, 0};
        // Applications ask for the data when they paste, long after this call has returned, so GTK
        // needs a copy that outlives it. The clear callback deletes it once the clipboard's
        // content is replaced.
        auto* offered = new ClipboardImage(image);
        const bool set = gtk_clipboard_set_with_data(
            clipboard, &target, 1,
            [](GtkClipboard*, GtkSelectionData* selection, guint,
               gpointer data) {
              const auto* offered = static_cast<const ClipboardImage*>(data);
              // The 8 is the size of one unit in bits, which makes the length a count of bytes.
              gtk_selection_data_set(
                  selection, gdk_atom_intern(offered->mime.c_str(), FALSE), 8,
                  reinterpret_cast<const guchar*>(offered->bytes.data()),
                  gint(offered->bytes.size()));
            },
            [](GtkClipboard*, gpointer data) {
              delete static_cast<ClipboardImage*>(data);
            },
            offered);
        // When GTK refuses the offer it ignores both callbacks, so the copy must be deleted here.
        if (!set) delete offered;
        promise->set_value(
            set ? Status{} : Status(Fail("the clipboard refused the image")));
      },
      Status(Fail("the clipboard did not answer")));
}

}  // namespace brevalo::shell::gtk
