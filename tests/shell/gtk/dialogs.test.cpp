// The native choosers on a real (virtual) display: run under xvfb-run, with
// no desktop portal, so GTK shows its own file chooser dialog, which the test
// finds and answers like a user.
#include "shell/gtk/dialogs.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include "support/temp_dir.h"

namespace brevalo::shell::gtk {
namespace {

using namespace std::chrono_literals;
using testing::TempDir;

// Runs the main loop until `done` holds or five seconds pass.
bool Iterate(const std::function<bool()>& done) {
  auto deadline = std::chrono::steady_clock::now() + 5s;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    g_main_context_iteration(nullptr, FALSE);
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// The chooser's folder once it has loaded ("" if it never does).
std::string CurrentFolder(GtkFileChooser* chooser) {
  std::string folder;
  Iterate([&] {
    gchar* current = gtk_file_chooser_get_current_folder(chooser);
    if (current != nullptr) folder = current;
    g_free(current);
    return !folder.empty();
  });
  return folder;
}

GtkFileChooser* OpenChooser() {
  GtkFileChooser* found = nullptr;
  Iterate([&] {
    GList* windows = gtk_window_list_toplevels();
    for (GList* w = windows; w != nullptr; w = w->next) {
      if (GTK_IS_FILE_CHOOSER_DIALOG(w->data) &&
          gtk_widget_get_visible(GTK_WIDGET(w->data))) {
        found = GTK_FILE_CHOOSER(w->data);
      }
    }
    g_list_free(windows);
    return found != nullptr;
  });
  return found;
}

class DialogsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "needs a display";
  }
  // The main loop's thread is this one: acquire the context so the dialogs
  // know it.
  void SetUp() override { g_main_context_acquire(nullptr); }
  void TearDown() override { g_main_context_release(nullptr); }

  // Asks on another thread, answers on this one, returns what the caller got.
  template <typename T>
  T Ask(std::function<T()> ask,
        const std::function<void(GtkFileChooser*)>& user) {
    auto answer = std::async(std::launch::async, std::move(ask));
    GtkFileChooser* chooser = OpenChooser();
    EXPECT_NE(chooser, nullptr) << "no chooser appeared";
    if (chooser != nullptr) user(chooser);
    EXPECT_TRUE(Iterate(
        [&] { return answer.wait_for(0s) == std::future_status::ready; }));
    return answer.get();
  }

  Dialogs dialogs_{true};
};

TEST_F(DialogsTest, StartsInTheGivenFolderWithoutHiddenFiles) {
  TempDir dir;
  DialogOptions options{dir.path().string(), false};
  auto chosen = Ask<Result<std::string>>(
      [&] { return dialogs_.ChooseFolder(options); },
      [&](GtkFileChooser* chooser) {
        EXPECT_EQ(CurrentFolder(chooser), dir.path().string());
        EXPECT_FALSE(gtk_file_chooser_get_show_hidden(chooser));
        EXPECT_FALSE(gtk_file_chooser_get_create_folders(chooser));
        EXPECT_EQ(gtk_file_chooser_get_action(chooser),
                  GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER);
        gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
      });
  ASSERT_TRUE(chosen);
  EXPECT_EQ(*chosen, "");  // cancelled
}

TEST_F(DialogsTest, ReturnsTheChosenFile) {
  TempDir dir;
  std::string picture = dir.Write("a picture.jpg", "a");
  dir.Write("b.png", "b");
  DialogOptions options{dir.path().string(), false};
  auto chosen = Ask<Result<std::string>>(
      [&] { return dialogs_.ChooseFile(options); },
      [&](GtkFileChooser* chooser) {
        EXPECT_FALSE(gtk_file_chooser_get_select_multiple(chooser));
        EXPECT_EQ(gtk_file_chooser_get_action(chooser),
                  GTK_FILE_CHOOSER_ACTION_OPEN);
        ASSERT_EQ(CurrentFolder(chooser), dir.path().string());
        // Selecting works once the folder's files are listed.
        EXPECT_TRUE(Iterate([&] {
          gtk_file_chooser_select_filename(chooser, picture.c_str());
          gchar* selected = gtk_file_chooser_get_filename(chooser);
          bool done = selected != nullptr && picture == selected;
          g_free(selected);
          return done;
        }));
        gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
      });
  ASSERT_TRUE(chosen);
  EXPECT_EQ(*chosen, picture);
}

TEST_F(DialogsTest, CancellingSeveralFilesGivesAnEmptyList) {
  TempDir dir;
  DialogOptions options{dir.path().string(), false};
  auto chosen = Ask<Result<std::vector<std::string>>>(
      [&] { return dialogs_.ChooseFiles(options); },
      [&](GtkFileChooser* chooser) {
        EXPECT_TRUE(gtk_file_chooser_get_select_multiple(chooser));
        gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
      });
  ASSERT_TRUE(chosen);
  EXPECT_TRUE(chosen->empty());
}

TEST(Dialogs, FailWithoutADisplay) {
  Dialogs dialogs(false);
  EXPECT_FALSE(dialogs.ChooseFile({}));
  EXPECT_FALSE(dialogs.ChooseFiles({}));
}

}  // namespace
}  // namespace brevalo::shell::gtk
