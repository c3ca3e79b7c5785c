// The native choosers on a real (virtual) display: run under xvfb-run, with
// no desktop portal, so GTK shows its own file chooser dialog, which the test
// finds and answers like a user.
#include "shell/gtk_dialogs/dialogs.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <thread>
#include <vector>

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

// The chooser's list of files (its only tree view).
GtkTreeView* FileList(GtkWidget* widget) {
  if (GTK_IS_TREE_VIEW(widget)) return GTK_TREE_VIEW(widget);
  if (!GTK_IS_CONTAINER(widget)) return nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  GtkTreeView* found = nullptr;
  for (GList* c = children; c != nullptr && found == nullptr; c = c->next) {
    found = FileList(GTK_WIDGET(c->data));
  }
  g_list_free(children);
  return found;
}

// Selects `paths` as Ctrl+clicks would: each is shown and selected once the
// chooser lists it, and the rows chosen before stay selected.
bool Select(GtkFileChooser* chooser, const std::vector<std::string>& paths) {
  GtkTreeView* list = FileList(GTK_WIDGET(chooser));
  if (list == nullptr) return false;
  GtkTreeSelection* selection = gtk_tree_view_get_selection(list);
  for (size_t count = 1; count <= paths.size(); ++count) {
    GList* before = gtk_tree_selection_get_selected_rows(selection, nullptr);
    gtk_file_chooser_select_filename(chooser, paths[count - 1].c_str());
    for (GList* row = before; row != nullptr; row = row->next) {
      gtk_tree_selection_select_path(selection,
                                     static_cast<GtkTreePath*>(row->data));
    }
    g_list_free_full(before,
                     reinterpret_cast<GDestroyNotify>(gtk_tree_path_free));
    bool selected = Iterate([&] {
      GSList* files = gtk_file_chooser_get_filenames(chooser);
      bool done = g_slist_length(files) == count;
      g_slist_free_full(files, g_free);
      return done;
    });
    if (!selected) return false;
  }
  return true;
}

// Clicks the dialog's button for `response`, as the user would.
void Press(GtkFileChooser* chooser, int response) {
  GtkWidget* button =
      gtk_dialog_get_widget_for_response(GTK_DIALOG(chooser), response);
  ASSERT_NE(button, nullptr) << "no button for response " << response;
  ASSERT_TRUE(gtk_widget_is_sensitive(button));
  gtk_button_clicked(GTK_BUTTON(button));
}

// "Open" gives the chosen files; "Add Folder" the chosen folders (files
// chosen with them left out), else the folder being shown.
TEST_F(DialogsTest, SeveralFilesOrFolders) {
  struct Case {
    const char* name;
    std::vector<std::string> files;   // in the shown folder
    std::vector<std::string> select;  // relative to the shown folder
    int response;
    std::vector<std::string> want;  // sorted, relative to the shown folder
  } cases[] = {
      {"files",
       {"a.png", "b c.jpg"},
       {"a.png", "b c.jpg"},
       GTK_RESPONSE_ACCEPT,
       {"a.png", "b c.jpg"}},
      {"folders",
       {"Trip/d.png", "Days/e.png"},
       {"Trip", "Days"},
       Dialogs::kAddFolderResponse,
       {"Days", "Trip"}},
      {"the folder among files",
       {"a.png", "Trip/d.png"},
       {"a.png", "Trip"},
       Dialogs::kAddFolderResponse,
       {"Trip"}},
      {"the shown folder", {"a.png"}, {}, Dialogs::kAddFolderResponse, {""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    for (const std::string& file : c.files) dir.Write(file, "x");
    DialogOptions options{dir.path().string(), false};
    auto chosen = Ask<Result<std::vector<std::string>>>(
        [&] { return dialogs_.ChooseFiles(options); },
        [&](GtkFileChooser* chooser) {
          EXPECT_TRUE(gtk_file_chooser_get_select_multiple(chooser));
          EXPECT_EQ(gtk_file_chooser_get_action(chooser),
                    GTK_FILE_CHOOSER_ACTION_OPEN);
          ASSERT_EQ(CurrentFolder(chooser), dir.path().string());
          std::vector<std::string> select;
          for (const std::string& name : c.select) {
            select.push_back((dir.path() / name).string());
          }
          EXPECT_TRUE(Select(chooser, select));
          Press(chooser, c.response);
        });
    ASSERT_TRUE(chosen);
    std::vector<std::string> got;
    for (const std::string& path : *chosen) {
      got.push_back(std::filesystem::path(path)
                        .lexically_relative(dir.path())
                        .lexically_normal()
                        .string());
    }
    std::sort(got.begin(), got.end());
    for (std::string& path : got) {
      if (path == ".") path.clear();
    }
    EXPECT_EQ(got, c.want);
  }
}

TEST_F(DialogsTest, CancellingSeveralFilesGivesAnEmptyList) {
  TempDir dir;
  DialogOptions options{dir.path().string(), false};
  auto chosen = Ask<Result<std::vector<std::string>>>(
      [&] { return dialogs_.ChooseFiles(options); },
      [&](GtkFileChooser* chooser) {
        EXPECT_TRUE(gtk_file_chooser_get_select_multiple(chooser));
        Press(chooser, GTK_RESPONSE_CANCEL);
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
