// The Linux shells' context without a display: log lines reach the sink,
// events the event sink, dialogs answer that there is no display, and a URL
// no handler takes is logged, never returned.
#include "shell/gtk_dialogs/gtk_context.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "support/temp_dir.h"

namespace brevalo::shell::gtk {
namespace {

class GtkContextTest : public ::testing::Test {
 protected:
  ~GtkContextTest() override { ::close(fd_); }
  std::string Log() const { return testing::TempDir::Read(path_); }

  testing::TempDir dir_;
  std::string path_ = dir_.file("log");
  int fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  LogSink sink_{LogLevel::kInfo, fd_};
  Dialogs no_display_{false};
  std::vector<std::pair<std::string, nlohmann::json>> events_;
  GtkShellContext ctx_{sink_,
                       [this](std::string_view name, const nlohmann::json& d) {
                         events_.emplace_back(name, d);
                       },
                       no_display_};
};

TEST_F(GtkContextTest, LogsEmitsAndFailsDialogsWithoutDisplay) {
  ctx_.Debug("dropped");
  ctx_.Info("hello");
  ctx_.Emit("conversion:stat", nlohmann::json{{"count", 2}});
  Result<std::string> dir = ctx_.OpenDirectoryDialog({});
  Result<std::vector<std::string>> many = ctx_.OpenMultipleFilesDialog({});
  ASSERT_FALSE(dir);
  ASSERT_FALSE(many);
  EXPECT_EQ(dir.error().text(), "no display to show the dialog on");
  EXPECT_EQ(Log(), "INF | hello\n");
  ASSERT_EQ(events_.size(), 1u);
  EXPECT_EQ(events_[0].first, "conversion:stat");
  EXPECT_EQ(events_[0].second, (nlohmann::json{{"count", 2}}));
}

TEST_F(GtkContextTest, OpenURLFailureIsLogged) {
  ctx_.OpenURL("brevalo-no-such-scheme://x");
  EXPECT_TRUE(Log().starts_with(
      "ERR | failed to open URL brevalo-no-such-scheme://x: "))
      << Log();
}

}  // namespace
}  // namespace brevalo::shell::gtk
