// Outputs written under a temporary name and moved into place.

#include "backend/libvips/staged_output.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/temp_dir.h"

namespace brevalo::libvips {
namespace {

using testing::TempDir;

// Counts direct entries without descending into subfolders, which is enough to reveal a temporary
// file left beside the output.
size_t CountEntries(const std::filesystem::path& dir) {
  size_t n = 0;
  for ([[maybe_unused]] const auto& e :
       std::filesystem::directory_iterator(dir)) {
    ++n;
  }
  return n;
}

// "XXXXXX" inside the name must not change where the output lands or which
// extension the tool sees.
TEST(StagedOutput, CommitReplacesTheDestination) {
  for (const char* name : {"a.webp", "scanXXXXXX.jpg", "XXXXXX-XXXXXX.png"}) {
    TempDir dir;
    const std::string dest = dir.Write(name, "old bytes");
    auto staged = StagedOutput::Create(dest);
    ASSERT_TRUE(staged) << name;
    const std::filesystem::path tmp = staged->path();
    EXPECT_EQ(tmp.parent_path(), dir.path()) << name;
    EXPECT_EQ(tmp.extension(), std::filesystem::path(dest).extension()) << name;
    EXPECT_NE(tmp.string(), dest) << name;
    // Creating the staged file must not touch the destination; readers see the old content until
    // Commit.
    EXPECT_EQ(TempDir::Read(dest), "old bytes") << name;

    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before Commit moves it.
    std::ofstream(tmp, std::ios::binary) << "new bytes";
    ASSERT_TRUE(staged->Commit()) << name;
    EXPECT_EQ(TempDir::Read(dest), "new bytes") << name;
    // One entry means the temporary name is gone and nothing but the destination remains.
    EXPECT_EQ(CountEntries(dir.path()), 1u) << name;
  }
}

TEST(StagedOutput, DroppedUncommittedLeavesTheDestinationAlone) {
  TempDir dir;
  const std::string dest = dir.Write("a.jpg", "source bytes");
  {
    // The inner scope ends without a Commit, so the destructor has to remove the half-written file
    // before the checks below.
    auto staged = StagedOutput::Create(dest);
    ASSERT_TRUE(staged);
    std::ofstream(staged->path(), std::ios::binary) << "half";
  }
  EXPECT_EQ(TempDir::Read(dest), "source bytes");
  EXPECT_EQ(CountEntries(dir.path()), 1u);
}

// The failure surfaces in Create, before a tool has spent time producing output, and the parent
// folders are not made on demand.
TEST(StagedOutput, MissingFolderIsAnError) {
  TempDir dir;
  auto staged = StagedOutput::Create(dir.file("no/such/a.jpg"));
  ASSERT_FALSE(staged);
  EXPECT_NE(staged.error().text().find("cannot create output in"),
            std::string::npos);
}

}  // namespace
}  // namespace brevalo::libvips
