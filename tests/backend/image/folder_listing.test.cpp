// Listing the image files below a dropped folder.

#include "backend/image/folder_listing.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "support/temp_dir.h"

namespace brevalo::image {
namespace {

namespace fs = std::filesystem;
using brevalo::testing::TempDir;

TEST(ListImageFiles, WalksDownInPathOrderSkippingHiddenAndOtherFiles) {
  TempDir dir;
  // b.JPG is written before a.png, so creation order alone does not give the expected list. The
  // content "x" is no picture: files are chosen by name.
  for (const char* name :
       {"Trip/b.JPG", "Trip/a.png", "Trip/day1/c.webp", "Trip/day1/notes.txt",
        "Trip/.hidden.png", "Trip/.cache/d.png", "Trip/z/deep/e.tiff",
        "Trip/noext", "Trip/a.png.bak"}) {
    dir.Write(name, "x");
  }
  const std::string root = dir.file("Trip");
  FolderListing listing = ListImageFiles(root, 100);
  EXPECT_EQ(listing.files,
            (std::vector<std::string>{root + "/a.png", root + "/b.JPG",
                                      root + "/day1/c.webp",
                                      root + "/z/deep/e.tiff"}));
  EXPECT_EQ(listing.total, 4u);
}

TEST(ListImageFiles, StopsAtTheLimitButCountsEverything) {
  TempDir dir;
  for (int i = 0; i < 5; ++i) dir.Write("f/" + std::to_string(i) + ".jpg", "x");
  FolderListing listing = ListImageFiles(dir.file("f"), 3);
  // The limit caps the list, not the count: five files with limit 3 give three paths and a total
  // of 5.
  EXPECT_EQ(listing.files.size(), 3u);
  EXPECT_EQ(listing.files.front(), dir.file("f") + "/0.jpg");
  EXPECT_EQ(listing.total, 5u);
}

TEST(ListImageFiles, FollowsLinksOnceAndEndsLinkLoops) {
  TempDir dir;
  dir.Write("top/a.png", "x");
  dir.Write("elsewhere/b.png", "x");
  // This link points back to its own parent, so following it blindly would list a.png again as
  // loop/a.png, loop/loop/a.png and so on.
  fs::create_directory_symlink(dir.path() / "top", dir.path() / "top/loop");
  // The target lies outside the listed root; its file is expected under the link's path, not under
  // elsewhere.
  fs::create_directory_symlink(dir.path() / "elsewhere",
                               dir.path() / "top/more");
  FolderListing listing = ListImageFiles(dir.file("top"), 100);
  EXPECT_EQ(listing.files,
            (std::vector<std::string>{dir.file("top") + "/a.png",
                                      dir.file("top") + "/more/b.png"}));
}

TEST(ListImageFiles, AFileOrAMissingPathListsNothing) {
  TempDir dir;
  const std::string file = dir.Write("a.png", "x");
  // An image file given as the root does not list itself.
  for (const std::string& path : {file, dir.file("missing")}) {
    FolderListing listing = ListImageFiles(path, 100);
    EXPECT_TRUE(listing.files.empty()) << path;
    EXPECT_EQ(listing.total, 0u) << path;
  }
}

}  // namespace
}  // namespace brevalo::image
