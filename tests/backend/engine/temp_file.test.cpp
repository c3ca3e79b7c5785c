// Temporary copies of added images: where they go, what they hold, their
// permissions, and extensions that are refused.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>

#include "backend/engine/engine_fixture.h"

namespace brevalo::testing {
namespace {

namespace fs = std::filesystem;

// The system temporary folder is read once per process, so point it at a
// folder of our own before anything asks for it.
const fs::path& TmpRoot() {
  static const fs::path root = [] {
    std::string tmpl = "/tmp/brevalo-tmpdir-test.XXXXXX";
    if (mkdtemp(tmpl.data()) == nullptr) abort();
    setenv("TMPDIR", tmpl.c_str(), 1);
    return fs::path(tmpl);
  }();
  return root;
}
const fs::path& kForceInit = TmpRoot();

class RemoveTmpRoot : public ::testing::Environment {
 public:
  void TearDown() override { fs::remove_all(TmpRoot()); }
};
::testing::Environment* const kCleanup =
    ::testing::AddGlobalTestEnvironment(new RemoveTmpRoot);

std::vector<std::string> Entries(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) {
    names.push_back(e.path().filename().string());
  }
  return names;
}

class TempFileTest : public ::testing::Test {
 protected:
  TempFileTest() : engine_("/usr/bin/vips") {
    for (const auto& name : Entries(TmpRoot())) fs::remove(TmpRoot() / name);
  }
  EngineFixture engine_;
};

TEST_F(TempFileTest, CopiesBytesUnderAUniqueOwnerOnlyName) {
  std::string bytes("\xff\xd8\0binary\0data", 16);
  auto first = engine_.driver().CreateTempFile(bytes, "jpg");
  auto second = engine_.driver().CreateTempFile(bytes, "jpg");
  ASSERT_TRUE(first) << first.error().text();
  ASSERT_TRUE(second);
  EXPECT_NE(*first, *second);

  fs::path path = *first;
  EXPECT_EQ(path.parent_path(), TmpRoot());
  EXPECT_TRUE(path.filename().string().starts_with("brevalo."));
  EXPECT_EQ(path.extension(), ".jpg");
  EXPECT_EQ(TempDir::Read(*first), bytes);
  struct stat st;
  ASSERT_EQ(stat(first->c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(Entries(TmpRoot()).size(), 2u);  // nothing left beside them

  const auto& ctx = engine_.ctx();
  EXPECT_TRUE(ctx.HasLog(shell::LogLevel::kInfo, "【创建临时文件】ext:jpg"));
  EXPECT_TRUE(
      ctx.HasLog(shell::LogLevel::kInfo, "【创建临时文件】newname:" + *first));
}

TEST_F(TempFileTest, EmptyBytesMakeAnEmptyCopy) {
  auto path = engine_.driver().CreateTempFile("", "png");
  ASSERT_TRUE(path);
  EXPECT_EQ(fs::file_size(*path), 0u);
}

TEST_F(TempFileTest, RefusesExtensionsThatLeaveTheFolder) {
  for (const char* ext :
       {"../../etc/x", "a/b", "..", ".", "a\\b", "jpg[n=-1]", "/jpg"}) {
    SCOPED_TRACE(ext);
    auto path = engine_.driver().CreateTempFile("bytes", ext);
    ASSERT_FALSE(path);
    EXPECT_TRUE(path.error().text().starts_with("driver:"));
  }
  auto nul = engine_.driver().CreateTempFile("bytes", std::string("j\0p", 3));
  EXPECT_FALSE(nul);
  EXPECT_TRUE(Entries(TmpRoot()).empty());
}

TEST_F(TempFileTest, UnwritableFolderFailsWithLog) {
  // The temporary folder is fixed for the process (and root ignores
  // permission bits): remove it to make the creation fail, then put it back.
  fs::remove_all(TmpRoot());
  auto path = engine_.driver().CreateTempFile("bytes", "jpg");
  fs::create_directory(TmpRoot());
  ASSERT_FALSE(path);
  EXPECT_TRUE(engine_.ctx().HasLogPrefix(shell::LogLevel::kInfo,
                                         "【创建临时文件】创建失败:"));
}

}  // namespace
}  // namespace brevalo::testing
