/*
 * Checks where the settings folder lies and how a LocalStore saves and reads whole files in it.
 * One table maps HOME and XDG_CONFIG_HOME to the folder expected from ConfigDir, and the store's
 * default constructor function must agree with it. The other tests work in temporary folders,
 * storing first and then reading the result back or inspecting it on disk.
 */
#include "backend/localstore/local_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>

#include "support/env.h"
#include "support/temp_dir.h"

namespace brevalo::localstore {
namespace {

using testing::ScopedEnv;
using testing::TempDir;

TEST(ConfigDir, FollowsTheEnvironment) {
  // nullopt leaves a variable unset, which is distinct from an empty one. Off macOS,
  // XDG_CONFIG_HOME counts only as an absolute path: "/tmp/cfg/" wins, while "" and "relative/cfg"
  // fall back to .config under HOME.
  struct Case {
    std::optional<std::string> home;
    std::optional<std::string> xdg;
    std::string want;
  } cases[] = {
#ifdef __APPLE__
      {"/Users/ann", std::nullopt, "/Users/ann/Library/Preferences/Brevalo"},
      {"/Users/ann/", "/x", "/Users/ann/Library/Preferences/Brevalo"},
      {"", std::nullopt, "Library/Preferences/Brevalo"},
#else
      {"/home/ann", std::nullopt, "/home/ann/.config/Brevalo"},
      {"/home/ann//", std::nullopt, "/home/ann/.config/Brevalo"},
      {"/home/ann", "/tmp/cfg/", "/tmp/cfg/Brevalo"},
      {"/home/ann", "", "/home/ann/.config/Brevalo"},
      {"/home/ann", "relative/cfg", "/home/ann/.config/Brevalo"},
      {"", std::nullopt, ".config/Brevalo"},
      {std::nullopt, std::nullopt, ".config/Brevalo"},
      {std::nullopt, "/xdg", "/xdg/Brevalo"},
#endif
  };
  for (const Case& c : cases) {
    ScopedEnv env;
    env.Set("HOME", c.home).Set("XDG_CONFIG_HOME", c.xdg);
    EXPECT_EQ(ConfigDir(), c.want)
        << "HOME=" << c.home.value_or("(unset)")
        << " XDG_CONFIG_HOME=" << c.xdg.value_or("(unset)");
    EXPECT_EQ(LocalStore::NewLocalStore().ConfDir, c.want);
  }
}

TEST(LocalStore, NewLocalStoreCreatesNothing) {
  TempDir home;
  ScopedEnv env;
  env.Set("HOME", home.path().string()).Set("XDG_CONFIG_HOME", std::nullopt);
  LocalStore store = LocalStore::NewLocalStore();
  EXPECT_FALSE(std::filesystem::exists(store.ConfDir));
}

TEST(LocalStore, FirstStoreCreatesMissingFoldersThenLoadReadsBack) {
  TempDir home;
  LocalStore store(home.file(".config/Brevalo"));
  // A missing file must be an error with the system's text, so that callers can tell it from a
  // stored empty file.
  Result<std::string> missing = store.Load("conf.json");
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().text().find("No such file or directory"),
            std::string::npos);

  ASSERT_TRUE(store.Store("{\"a\":1}", "conf.json"));
  EXPECT_TRUE(std::filesystem::is_directory(home.file(".config/Brevalo")));
  EXPECT_EQ(store.Load("conf.json").value(), "{\"a\":1}");

  ASSERT_TRUE(store.Store("", "conf.json"));
  EXPECT_EQ(store.Load("conf.json").value(), "");
}

TEST(LocalStore, ExistingFolderAndFileKeepTheirPermissionBits) {
  TempDir home;
  std::string dir = home.file("Brevalo");
  ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
  LocalStore store(dir);
  ASSERT_TRUE(store.Store("1", "stats.json"));
  // The mode is narrowed after the first Store has made the file, so the second Store must replace
  // the content without resetting the bits.
  ASSERT_EQ(chmod((dir + "/stats.json").c_str(), 0600), 0);
  ASSERT_TRUE(store.Store("2", "stats.json"));
  struct stat st;
  ASSERT_EQ(stat(dir.c_str(), &st), 0);
  // The mask drops the file type bits that st_mode also carries.
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  ASSERT_EQ(stat((dir + "/stats.json").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(store.Load("stats.json").value(), "2");
}

TEST(LocalStore, NameWithSlashIsASubPath) {
  TempDir home;
  LocalStore store(home.path().string());
  std::filesystem::create_directories(home.file("sub"));
  ASSERT_TRUE(store.Store("x", "sub/conf.json"));
  EXPECT_EQ(TempDir::Read(home.file("sub/conf.json")), "x");
}

TEST(LocalStore, FailuresAreReturned) {
  TempDir home;
  std::string file = home.Write("plain", "not a folder");
  // A folder cannot be made beneath a regular file, whatever the user's rights.
  LocalStore under_file(file + "/Brevalo");
  EXPECT_FALSE(under_file.Store("x", "conf.json"));
  EXPECT_FALSE(under_file.Load("conf.json"));

  LocalStore store(home.path().string());
  // On Linux a folder can be opened for reading and fails only at the read.
  std::filesystem::create_directories(home.file("conf.json"));
  EXPECT_FALSE(store.Load("conf.json"));  // a folder
  EXPECT_FALSE(store.Store("x", "conf.json"));
}

}  // namespace
}  // namespace brevalo::localstore
