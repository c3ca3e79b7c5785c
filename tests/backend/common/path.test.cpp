/*
 * Table tests for the path helpers, which are checked as pure text functions: no files are set up,
 * and the expected results follow from the spelling of the path alone.
 */
#include "backend/common/path.h"

#include <gtest/gtest.h>

namespace brevalo {
namespace {

// A ".." removes the element before it, is kept at the start of a relative path and vanishes at
// the root. In the "ghi/jkl" case the first three leave "..", the next three remove jkl and ghi
// and add another, giving "../../mno".
TEST(CleanPath, Table) {
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {
      {"", "."},
      {".", "."},
      {"/", "/"},
      {"//", "/"},
      {"abc", "abc"},
      {"abc/", "abc"},
      {"/abc/", "/abc"},
      {"a//b///c", "a/b/c"},
      {"./a/./b/.", "a/b"},
      {"a/b/..", "a"},
      {"a/b/../..", "."},
      {"a/b/../../..", ".."},
      {"../../a", "../../a"},
      {"../a/../..", "../.."},
      {"/..", "/"},
      {"/../a/../../b", "/b"},
      {"/Users/ann/Brevalo/../photo.webp", "/Users/ann/photo.webp"},
      {"abc/def/../../../ghi/jkl/../../../mno", "../../mno"},
      {"a/...", "a/..."},
      {"..a/b", "..a/b"},
  };
  for (const Case& c : cases) EXPECT_EQ(CleanPath(c.in), c.want) << c.in;
}

// Nothing to join gives "", not the "." that CleanPath makes of an empty text. Skipping a leading
// empty element keeps the result relative.
TEST(JoinPath, SkipsEmptyElementsAndCleans) {
  EXPECT_EQ(JoinPath({}), "");
  EXPECT_EQ(JoinPath({"", ""}), "");
  EXPECT_EQ(JoinPath({"", "photo.webp"}), "photo.webp");
  EXPECT_EQ(JoinPath({"/out/", "/photo.webp"}), "/out/photo.webp");
  EXPECT_EQ(JoinPath({"/out", "../photo.webp"}), "/photo.webp");
  EXPECT_EQ(JoinPath({"/home/ann", ".config", "Brevalo"}),
            "/home/ann/.config/Brevalo");
  EXPECT_EQ(JoinPath({"", ".config", "Brevalo"}), ".config/Brevalo");
}

TEST(DirPath, FolderPartOfAPath) {
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {
      {"photo.jpg", "."},
      {"/photo.jpg", "/"},
      {"/Users/ann/Pictures/photo.jpg", "/Users/ann/Pictures"},
      {"a//b/./c.jpg", "a/b"},
      {"a/b/", "a/b"},
      {"", "."},
  };
  for (const Case& c : cases) EXPECT_EQ(DirPath(c.in), c.want) << c.in;
}

// The name is what follows the last slash, so "a/b/" has none.
TEST(BaseName, NamePartOfAPath) {
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {
      {"photo.jpg", "photo.jpg"},
      {"/photo.jpg", "photo.jpg"},
      {"/Users/ann/Pictures/photo.jpg", "photo.jpg"},
      {"a/b/", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(BaseName(c.in), c.want) << c.in;
}

}  // namespace
}  // namespace brevalo
