#include "backend/common/file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <thread>
#include <vector>

#include "support/bounded_child.h"
#include "support/file_age.h"
#include "support/file_size_limit.h"
#include "support/non_regular_files.h"
#include "support/temp_dir.h"

namespace brevalo {
namespace {

using testing::AgeFile;
using testing::RunBounded;
using testing::TempDir;

mode_t ModeOf(const std::string& path) {
  struct stat st;
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// Files in `dir` other than the given ones: leftovers of a write.
std::vector<std::string> Others(const TempDir& dir,
                                const std::vector<std::string>& known) {
  std::vector<std::string> others;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    std::string name = entry.path().filename().string();
    if (std::find(known.begin(), known.end(), name) == known.end())
      others.push_back(name);
  }
  return others;
}

TEST(ReadFile, ReadsWholeFileAndFailsOnMissingOrFolder) {
  TempDir dir;
  std::string big(300 * 1024, 'x');
  std::string path = dir.Write("big", big);
  EXPECT_EQ(ReadFile(path).value(), big);
  EXPECT_EQ(ReadFile(dir.Write("empty", "")).value(), "");

  Result<std::string> missing = ReadFile(dir.file("missing"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().text(),
            "open " + dir.file("missing") + ": No such file or directory");
  EXPECT_FALSE(ReadFile(dir.path().string()));
}

TEST(WriteFileAtomic, NewFileGetsModeLessUmask) {
  TempDir dir;
  mode_t old_mask = umask(022);
  ASSERT_TRUE(WriteFileAtomic(dir.file("conf.json"), "{}", 0777));
  umask(old_mask);
  EXPECT_EQ(TempDir::Read(dir.file("conf.json")), "{}");
  EXPECT_EQ(ModeOf(dir.file("conf.json")), 0755u);
  EXPECT_TRUE(Others(dir, {"conf.json"}).empty());
}

TEST(WriteFileAtomic, ReplacesContentAndKeepsExistingPermissionBits) {
  TempDir dir;
  std::string path = dir.Write("conf.json", "a much longer old content");
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  ASSERT_TRUE(WriteFileAtomic(path, "new", 0777));
  EXPECT_EQ(TempDir::Read(path), "new");
  EXPECT_EQ(ModeOf(path), 0640u);
  ASSERT_TRUE(WriteFileAtomic(path, "", 0777));
  EXPECT_EQ(TempDir::Read(path), "");
}

TEST(WriteFileAtomic, WritesThroughSymbolicLink) {
  TempDir dir;
  std::string real = dir.Write("real.json", "old");
  std::string link = dir.file("conf.json");
  ASSERT_EQ(symlink(real.c_str(), link.c_str()), 0);
  ASSERT_TRUE(WriteFileAtomic(link, "new", 0777));
  struct stat st;
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(TempDir::Read(real), "new");
}

// A link whose file does not exist yet: the file is created where the link
// points and the link stays. A link into a missing folder fails and stays.
TEST(WriteFileAtomic, DanglingSymbolicLinkGetsItsFileCreated) {
  TempDir dir;
  std::string link = dir.file("conf.json");
  ASSERT_EQ(symlink("real.json", link.c_str()), 0);
  ASSERT_TRUE(WriteFileAtomic(link, "new", 0777));
  struct stat st;
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(TempDir::Read(dir.file("real.json")), "new");

  std::string nowhere = dir.file("stats.json");
  ASSERT_EQ(symlink("missing/stats.json", nowhere.c_str()), 0);
  EXPECT_FALSE(WriteFileAtomic(nowhere, "new", 0777));
  ASSERT_EQ(lstat(nowhere.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_TRUE(Others(dir, {"conf.json", "real.json", "stats.json"}).empty());
}

// The new content does not fit (a file-size cap, which binds root too): the
// old file stays and the half-written temporary file goes.
TEST(WriteFileAtomic, FailureLeavesOldFileAndNoTemporaryFile) {
  TempDir dir;
  std::string path = dir.Write("conf.json", "old");
  Status s;
  {
    testing::FileSizeLimit limit(1024);
    s = WriteFileAtomic(path, std::string(64 * 1024, 'n'), 0777);
  }
  ASSERT_FALSE(s);
  EXPECT_NE(s.error().text().find("File too large"), std::string::npos)
      << s.error().text();
  EXPECT_EQ(TempDir::Read(path), "old");
  EXPECT_TRUE(Others(dir, {"conf.json"}).empty());
}

// The last step fails: a folder with contents cannot be replaced by a file.
TEST(WriteFileAtomic, FailedRenameLeavesNoTemporaryFile) {
  TempDir dir;
  dir.Write("conf.json/inside", "x");
  Status s = WriteFileAtomic(dir.file("conf.json"), "new", 0777);
  ASSERT_FALSE(s);
  EXPECT_TRUE(s.error().text().starts_with("rename ")) << s.error().text();
  EXPECT_EQ(TempDir::Read(dir.file("conf.json/inside")), "x");
  EXPECT_TRUE(Others(dir, {"conf.json"}).empty());
}

TEST(WriteFileAtomic, MissingFolderFails) {
  TempDir dir;
  Status s = WriteFileAtomic(dir.file("no/such/conf.json"), "x", 0777);
  ASSERT_FALSE(s);
  EXPECT_NE(s.error().text().find("No such file or directory"),
            std::string::npos);
}

TEST(WriteFileAtomic, ConcurrentWritersLeaveOneWholeContent) {
  TempDir dir;
  std::string path = dir.file("conf.json");
  std::vector<std::string> contents;
  for (char c : std::string("abcdefgh"))
    contents.push_back(std::string(64 * 1024 + (c - 'a') * 1000, c));
  std::vector<std::thread> writers;
  for (const std::string& content : contents)
    writers.emplace_back([&, content] {
      for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(WriteFileAtomic(path, content, 0666));
    });
  for (auto& w : writers) w.join();
  std::string got = TempDir::Read(path);
  EXPECT_NE(std::find(contents.begin(), contents.end(), got), contents.end())
      << "file holds a mix of " << got.size() << " bytes";
  EXPECT_TRUE(Others(dir, {"conf.json"}).empty());
}

// A process killed in the middle of writing never leaves a shortened or mixed
// file: whatever is there is one whole content. The writer is stopped when
// its temporary file shows up and killed only if that file is still there,
// so each counted round ends a write that had begun and not finished.
TEST(WriteFileAtomic, KilledWriterLeavesAWholeFile) {
  TempDir dir;
  std::string path = dir.file("stats.json");
  const std::string a(4 << 20, 'a');
  const std::string b(3 << 20, 'b');
  ASSERT_TRUE(WriteFileAtomic(path, a, 0666));
  // Temporary files of stats.json now in the folder.
  auto temporaries = [&] {
    std::set<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      std::string name = entry.path().filename().string();
      if (name.starts_with(".brevalo-tmp-") && name.ends_with("-stats.json"))
        found.insert(name);
    }
    return found;
  };
  int interrupted = 0;
  for (int round = 0; round < 200 && interrupted < 3; ++round) {
    const std::set<std::string> left_before = temporaries();
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (int i = 0;; ++i) (void)WriteFileAtomic(path, i % 2 ? a : b, 0666);
    }
    // Waits (without a time limit of its own) for a new temporary file.
    std::string seen;
    int status = 0;
    while (seen.empty()) {
      ASSERT_EQ(waitpid(child, &status, WNOHANG), 0) << "the writer ended";
      for (const std::string& name : temporaries())
        if (!left_before.contains(name)) seen = name;
    }
    kill(child, SIGSTOP);
    ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
    // A stopped writer cannot rename: a temporary file now in the folder
    // belongs to a write the kill cuts short.
    const bool mid_write = temporaries().size() > left_before.size();
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    interrupted += mid_write;
    std::string got = TempDir::Read(path);
    EXPECT_TRUE(got == a || got == b)
        << "round " << round << ": " << got.size() << " bytes";
  }
  EXPECT_EQ(interrupted, 3);
}

TEST(MakeDirs, CreatesMissingParentsAndAcceptsExisting) {
  TempDir dir;
  std::string deep = dir.file("x/y/z");
  ASSERT_TRUE(MakeDirs(deep, 0777));
  EXPECT_TRUE(std::filesystem::is_directory(deep));
  EXPECT_TRUE(MakeDirs(deep, 0777));
  std::string file = dir.Write("f", "");
  EXPECT_FALSE(MakeDirs(file + "/sub", 0777));
}

TEST(ReadFile, RefusesWhatIsNotARegularFileWithoutWaitingOrGrowing) {
  TempDir dir;
  std::map<std::string, std::string> cause = {
      {"/dev/zero", "not a regular file (a character device)"},
      {"/dev/urandom", "not a regular file (a character device)"},
      {"FIFO", "not a regular file (a FIFO)"},
      {"folder", "not a regular file (a folder)"},
      {"socket", "No such device or address"},
  };
  for (const auto& odd : testing::MakeNonRegularFiles(dir)) {
    SCOPED_TRACE(odd.label);
    const std::string want = "open " + odd.path + ": " + cause[odd.label];
    // A read that never ends or fills memory is stopped by the child's
    // limits and fails the test instead of the machine.
    auto outcome = RunBounded([&] {
      Result<std::string> got = ReadFile(odd.path);
      if (got) return false;
      if (got.error().text() != want)
        std::fprintf(stderr, "got: %s\n", got.error().text().c_str());
      return got.error().text() == want;
    });
    EXPECT_TRUE(outcome.passed) << outcome.how;
  }
}

TEST(ReadFile, RefusesAFileAboveTheCapAndFollowsLinks) {
  TempDir dir;
  std::string path = dir.Write("ten", "0123456789");
  EXPECT_EQ(ReadFile(path, 10).value(), "0123456789");
  Result<std::string> over = ReadFile(path, 9);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().text(), "open " + path + ": larger than 9 bytes");

  std::string link = dir.file("link");
  ASSERT_EQ(symlink(path.c_str(), link.c_str()), 0);
  EXPECT_EQ(ReadFile(link).value(), "0123456789");
  Result<OpenedFile> opened = OpenRegularFile(link);
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->size, 10);
  // The descriptor handed on reads normally (not in non-blocking mode).
  EXPECT_EQ(fcntl(opened->fd.get(), F_GETFL) & O_NONBLOCK, 0);
}

TEST(RemoveStaleTemporaries, RemovesOnlyOldTemporariesOfOurOwnPatterns) {
  using namespace std::chrono_literals;
  TempDir dir;
  struct Case {
    std::string name;
    std::chrono::seconds age;
    bool removed;
  } cases[] = {
      {".conf.json.tmp-AbC123", 2h, true},
      {".photo.jpg.tmp-zz9ZZ9", 61min, true},
      {".brevalo-tmp-Xy12Z9-photo.webp", 3h, true},
      {".conf.json.tmp-Fresh1", 10min, false},  // a write may be running
      {".brevalo-tmp-Fresh2-a.jpg", 0s, false},
      {"photo.jpg", 5h, false},
      {"conf.json.tmp-AbC123", 5h, false},   // no leading dot
      {".conf.json.tmp-AbC12", 5h, false},   // five random characters
      {".conf.json.tmp-AbC12_", 5h, false},  // not a letter or digit
      {".tmp-AbC123", 5h, false},            // no name
      {".brevalo-tmp-Xy12Z9-", 5h, false},   // no name
      {".brevalo-tmp-Xy12Z9photo", 5h, false},
      {".photo.jpg.tmp-AbC123.bak", 5h, false},
  };
  for (const Case& c : cases) {
    AgeFile(dir.Write(c.name, "x"), c.age);
  }
  // A link, a folder and a file in a subfolder with our names stay.
  std::string target = dir.Write("target.jpg", "keep");
  ASSERT_EQ(symlink(target.c_str(), dir.file(".link.jpg.tmp-AbC123").c_str()),
            0);
  AgeFile(dir.file(".link.jpg.tmp-AbC123"), 2h);
  std::filesystem::create_directory(dir.file(".dir.tmp-AbC123"));
  AgeFile(dir.file(".dir.tmp-AbC123"), 2h);
  AgeFile(dir.Write("sub/.a.jpg.tmp-AbC123", "x"), 2h);

  EXPECT_EQ(RemoveStaleTemporaries(dir.path().string()), 3);
  for (const Case& c : cases) {
    EXPECT_EQ(std::filesystem::exists(dir.file(c.name)), !c.removed) << c.name;
  }
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file(".link.jpg.tmp-AbC123")));
  EXPECT_EQ(TempDir::Read(target), "keep");
  EXPECT_TRUE(std::filesystem::is_directory(dir.file(".dir.tmp-AbC123")));
  EXPECT_TRUE(std::filesystem::exists(dir.file("sub/.a.jpg.tmp-AbC123")));
  EXPECT_EQ(RemoveStaleTemporaries(dir.file("missing")), 0);
}

}  // namespace
}  // namespace brevalo
