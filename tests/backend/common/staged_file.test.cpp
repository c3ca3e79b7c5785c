// Staged files: the copy helper, permission bits and symbolic links, and
// files dropped before commit.

#include "backend/common/staged_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "support/temp_dir.h"

namespace brevalo {
namespace {

using testing::TempDir;

size_t Entries(const std::filesystem::path& dir) {
  size_t n = 0;
  for ([[maybe_unused]] const auto& e :
       std::filesystem::directory_iterator(dir)) {
    ++n;
  }
  return n;
}

// The whole source arrives, whatever the descriptor's position; a replaced
// file keeps its bits and a link is written through.
TEST(CopyFileAtomic, CopiesTheWholeFileKeepingModeAndLinks) {
  TempDir dir;
  std::string content(300 * 1024, '\0');
  for (size_t i = 0; i < content.size(); ++i) content[i] = char(i * 31 % 251);
  const std::string source = dir.Write("source.bin", content);
  UniqueFd fd(open(source.c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_GE(fd.get(), 0);
  ASSERT_EQ(lseek(fd.get(), 1000, SEEK_SET), 1000);

  const std::string kept = dir.Write("kept.bin", "old");
  ASSERT_EQ(chmod(kept.c_str(), 0640), 0);
  const std::string real = dir.Write("real.bin", "old");
  const std::string link = dir.file("link.bin");
  ASSERT_EQ(symlink(real.c_str(), link.c_str()), 0);

  for (const std::string& dest : {kept, link, dir.file("new.bin")}) {
    auto copied = CopyFileAtomic(fd.get(), dest, 0666);
    ASSERT_TRUE(copied) << dest << ": " << copied.error().text();
    EXPECT_EQ(*copied, int64_t(content.size()));
    EXPECT_EQ(TempDir::Read(dest), content) << dest;
  }
  struct stat st;
  ASSERT_EQ(::stat(kept.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(TempDir::Read(real), content);
  EXPECT_EQ(Entries(dir.path()), 5u);  // no temporary file is left
}

// Another writer (the engine's tool) may make the file anew under the
// temporary name; the committed file still gets the destination's bits.
// Dropped before commit, nothing changes.
TEST(StagedFile, ForeignWriterGetsTheBitsAndDroppingChangesNothing) {
  TempDir dir;
  const std::string dest = dir.Write("a.jpg", "old");
  ASSERT_EQ(chmod(dest.c_str(), 0604), 0);
  {
    auto staged = StagedFile::Create(dest, 0666);
    ASSERT_TRUE(staged);
    EXPECT_TRUE(staged->path().ends_with("-a.jpg"));
    ASSERT_EQ(unlink(staged->path().c_str()), 0);
    dir.Write(staged->path().substr(dir.path().string().size() + 1),
              "new content");
    EXPECT_EQ(staged->Size().value_or(-1), 11);
    ASSERT_TRUE(staged->Commit());
  }
  EXPECT_EQ(TempDir::Read(dest), "new content");
  struct stat st;
  ASSERT_EQ(::stat(dest.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0604u);

  {
    auto staged = StagedFile::Create(dest, 0666);
    ASSERT_TRUE(staged);
    ASSERT_TRUE(staged->Write("never committed"));
  }
  EXPECT_EQ(TempDir::Read(dest), "new content");
  EXPECT_EQ(Entries(dir.path()), 1u);
  EXPECT_FALSE(StagedFile::Create(dir.file("missing/a.jpg"), 0666));
}

}  // namespace
}  // namespace brevalo
