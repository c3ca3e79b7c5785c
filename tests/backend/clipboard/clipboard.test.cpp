// Pasted images become files in the folder of pasted images; results go
// back on the clipboard as their own type.
#include "backend/clipboard/clipboard.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "backend/image/image_test_util.h"
#include "support/recording_context.h"
#include "support/temp_dir.h"

namespace brevalo::clipboard {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// A shell whose clipboard holds what the test puts there.
class ClipboardContext final : public testing::RecordingContext {
 public:
  // Empty stands for a clipboard without an image, which makes reading fail.
  std::optional<shell::ClipboardImage> held;
  Result<shell::ClipboardImage> ReadClipboardImage() override {
    if (!held) return Fail("the clipboard holds no image");
    return *held;
  }
  // Replaces what was held, so a test can look at `held` to see what was written.
  Status WriteClipboardImage(const shell::ClipboardImage& image) override {
    held = image;
    return {};
  }
};

TEST(Clipboard, PastedImagesBecomeFilesOfTheirType) {
  TempDir dir;
  ClipboardContext ctx;
  // The test does not create "Pasted"; the first paste has to.
  Clipboard clipboard((dir.path() / "Pasted").string());
  clipboard.SetContext(&ctx);
  const std::string png = image::testutil::Png(8, 8);
  const std::string jpeg = image::testutil::Jpeg(8, 8);

  struct Case {
    std::string mime, bytes, ext;
  };
  // The extension follows the MIME type, and "image/jpeg" gives ".jpg", not ".jpeg".
  const Case cases[] = {{"image/png", png, ".png"},
                        {"image/jpeg", jpeg, ".jpg"},
                        // Twice within a second: a name of its own.
                        {"image/png", png, ".png"}};
  std::vector<std::string> paths;
  for (const Case& c : cases) {
    ctx.held = shell::ClipboardImage{c.bytes, c.mime};
    auto path = clipboard.PasteImage();
    // Fatal, since the checks below follow the path.
    ASSERT_TRUE(path) << path.error().text();
    EXPECT_EQ(fs::path(*path).parent_path(), dir.path() / "Pasted");
    EXPECT_TRUE(fs::path(*path).filename().string().starts_with("pasted-"));
    EXPECT_EQ(fs::path(*path).extension(), c.ext);
    // The bytes must arrive unchanged; decoding and encoding the image again would fail here.
    EXPECT_EQ(TempDir::Read(*path), c.bytes);
    paths.push_back(*path);
  }
  // The first and third paste have the same type and bytes, so only the file name can keep the
  // later one from replacing the earlier.
  EXPECT_NE(paths[0], paths[2]);

  // A type no listed format has.
  for (const char* mime : {"image/x-icon", "application/pdf"}) {
    // The content is no image at all, yet the error names the type: the type is what the refusal
    // reports.
    ctx.held = shell::ClipboardImage{"bytes", mime};
    auto refused = clipboard.PasteImage();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text(), std::string("paste: the clipboard's ") +
                                          mime + " is not taken in");
  }
  ctx.held.reset();
  // The shell's own error text is passed on behind "paste: ".
  EXPECT_EQ(clipboard.PasteImage().error().text(),
            "paste: the clipboard holds no image");
}

// Covers the way back: the file is read, its type found, and both are given to the shell.
TEST(Clipboard, AResultGoesBackAsTheTypeItIs) {
  TempDir dir;
  ClipboardContext ctx;
  Clipboard clipboard(dir.path().string());
  clipboard.SetContext(&ctx);
  const std::string jpeg = image::testutil::Jpeg(8, 8);
  // The content decides, not the name.
  const std::string path = dir.Write("out.png", jpeg);
  ASSERT_TRUE(clipboard.CopyResult(path));
  // Fatal, because `held` is dereferenced next.
  ASSERT_TRUE(ctx.held);
  EXPECT_EQ(ctx.held->mime, "image/jpeg");
  // The file goes out as it is, not converted to match its ".png" name.
  EXPECT_EQ(ctx.held->bytes, jpeg);

  auto missing = clipboard.CopyResult(dir.file("gone.webp"));
  ASSERT_FALSE(missing);
  // Only the start is fixed, since the cause after the path comes from the system.
  EXPECT_TRUE(missing.error().text().starts_with("copy " +
                                                 dir.file("gone.webp") + ": "))
      << missing.error().text();
}

}  // namespace
}  // namespace brevalo::clipboard
