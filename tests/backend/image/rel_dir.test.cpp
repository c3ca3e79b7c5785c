// Relative folders of files from dropped folders: what is refused, at intake
// and when the folders are made, and what is created.

#include "backend/image/rel_dir.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "image_test_util.h"

namespace brevalo::image {
namespace {

namespace fs = std::filesystem;

// out/ holds a link "link" to a folder outside it and a plain folder "in".
struct Tree {
  Tree() : out(dir.path().string() + "/out") {
    dir.Write("out/in/.keep", "");
    dir.Write("elsewhere/.keep", "");
    fs::create_directory_symlink(dir.path() / "elsewhere", out + "/link");
  }
  testing::TempDir dir;
  std::string out;
};

TEST(RelDir, RefusesWhatLeavesTheOutputFolder) {
  Tree t;
  struct Case {
    std::string rel_dir;
    std::string error;  // "" when accepted
  } cases[] = {
      {"", ""},
      {"Trip/day1", ""},
      {"./Trip//day1/", ""},
      {"in/new/deeper", ""},
      {"..", "\"..\" leaves the output folder"},
      {"Trip/../../x", "\"..\" leaves the output folder"},
      {"Trip/..", "\"..\" leaves the output folder"},
      {"/etc", "it is absolute"},
      {"link", "\"" + t.out + "/link\" is a symbolic link"},
      {"in/../link/x", "\"..\" leaves the output folder"},
      {"link/new", "\"" + t.out + "/link\" is a symbolic link"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rel_dir);
    for (bool make : {false, true}) {
      Status st =
          make ? MakeRelDir(c.rel_dir, t.out) : CheckRelDir(c.rel_dir, t.out);
      if (c.error.empty()) {
        EXPECT_TRUE(st) << st.error().text();
        if (make) {
          EXPECT_TRUE(fs::is_directory(t.out + "/" + c.rel_dir));
        }
      } else {
        ASSERT_FALSE(st);
        EXPECT_EQ(st.error().text(),
                  "relative folder \"" + c.rel_dir + "\" refused: " + c.error);
      }
    }
  }
  // Nothing was made through the link or above the output folder.
  EXPECT_FALSE(fs::exists(t.dir.path() / "elsewhere/new"));
  EXPECT_FALSE(fs::exists(t.dir.path() / "x"));
}

TEST(RelDir, CheckChangesNothingAndMakeCreatesTheWholeChain) {
  Tree t;
  ASSERT_TRUE(CheckRelDir("a/b/c", t.out));
  EXPECT_FALSE(fs::exists(t.out + "/a"));
  ASSERT_TRUE(MakeRelDir("a/b/c", t.out));
  EXPECT_TRUE(fs::is_directory(t.out + "/a/b/c"));
  ASSERT_TRUE(MakeRelDir("a/b/c", t.out));  // made already: fine

  // A file where a folder should be fails with the system's reason.
  t.dir.Write("out/file", "x");
  Status st = MakeRelDir("file/sub", t.out);
  ASSERT_FALSE(st);
  EXPECT_NE(st.error().text().find(t.out + "/file/sub: Not a directory"),
            std::string::npos)
      << st.error().text();
}

// Intake refuses such a file with the error naming the folder; a link made
// after intake stops the file when its outputs are written.
TEST(RelDir, IntakeRefusesAndTheRunStopsAtALinkMadeLater) {
  testutil::Services s;
  const std::string path = s.Source("a.png", testutil::Png(8, 8));
  auto describe = [&](const std::string& id, const std::string& rel_dir) {
    auto j = nlohmann::json::parse(testutil::Describe(path, id, "a", "png"));
    j["relDir"] = rel_dir;
    return j.dump();
  };
  fs::create_directory_symlink(s.src_dir, s.out_dir + "/link");
  for (const std::string bad : {"../up", "/abs/dir", "link/x"}) {
    Status st = s.manager->HandleFile(describe("id", bad));
    ASSERT_FALSE(st) << bad;
    EXPECT_TRUE(st.error().text().starts_with("relative folder \"" + bad +
                                              "\" refused: "))
        << st.error().text();
  }
  EXPECT_EQ(s.manager->PendingCount(), 0u);

  ASSERT_TRUE(s.manager->HandleFile(describe("late", "later/x")));
  ASSERT_TRUE(s.manager->HandleFile(describe("fine", "fine")));
  fs::create_directory_symlink(s.src_dir, s.out_dir + "/later");
  auto errors = s.manager->Convert();
  ASSERT_EQ(errors.size(), 1u);
  auto failed = s.ctx.events("conversion:failed");
  ASSERT_EQ(failed.size(), 4u);  // three at intake, one in the run
  EXPECT_EQ(failed[3].data.at("cause"),
            "relative folder \"later/x\" refused: \"" + s.out_dir +
                "/later\" is a symbolic link");
  EXPECT_FALSE(fs::exists(s.src_dir + "/x"));
  EXPECT_TRUE(fs::exists(s.out_dir + "/fine/a.png"));
}

}  // namespace
}  // namespace brevalo::image
