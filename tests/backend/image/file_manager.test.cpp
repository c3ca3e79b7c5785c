// Intake (HandleFile), Clear and OpenFile.

#include "backend/image/file_manager.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <thread>

#include "backend/codecs/png/png.h"
#include "backend/image/work_slots.h"
#include "image_test_util.h"
#include "support/bounded_child.h"
#include "support/non_regular_files.h"

namespace brevalo::image {
namespace {

using testutil::Describe;
using testutil::Services;
using LogLevel = shell::LogLevel;

TEST(HandleFile, TakesEachSupportedSourceIn) {
  Services s;
  const std::pair<std::string, std::string> sources[] = {
      {"jpeg", testutil::Jpeg(32, 24)}, {"jpg", testutil::Jpeg(8, 8)},
      {"png", testutil::Png(16, 16)},   {"webp", testutil::Webp(16, 16)},
      {"gif", testutil::Gif(16, 16)},
  };
  int n = 0;
  for (const auto& [type, bytes] : sources) {
    const std::string name = "f" + std::to_string(n++);
    const std::string path = s.Source(name + "." + type, bytes);
    auto st = s.manager->HandleFile(Describe(path, "id-" + name, name, type));
    EXPECT_TRUE(st) << type << ": " << (st ? "" : st.error().text());
    EXPECT_TRUE(s.ctx.HasLog(LogLevel::kInfo, "read file: " + path));
    EXPECT_TRUE(
        s.ctx.HasLog(LogLevel::kInfo, "added file to file manager: " + name));
  }
  EXPECT_EQ(s.manager->PendingCount(), 5u);
  // The built-in route makes no temporary copy.
  EXPECT_TRUE(s.ctx.HasLog(LogLevel::kInfo, "vips not found"));
}

TEST(HandleFile, RefusesAndAddsNothing) {
  Services s;
  const std::string jpeg = testutil::Jpeg(16, 16);
  struct Case {
    std::string text;
    std::string error;  // exact error text, "" to check only failure
    bool decode_log;    // "无法解码文件：" logged
    std::string code;   // of its "conversion:failed"; "" for no event
  };
  const Case cases[] = {
      {"{not json", "", false, ""},
      {Describe(s.src_dir + "/missing.jpg", "1", "missing", "jpg"), "", false,
       "unreadable"},
      {Describe(s.Source("a.xyz", jpeg), "2", "a", "xyz"),
       "不支持的文件类型：xyz", true, "other"},
      {Describe(s.Source("b.JPG", jpeg), "3", "b", "JPG"),
       "不支持的文件类型：JPG", true, "other"},
      {Describe(s.Source("empty.jpg", ""), "4", "empty", "jpg"), "", true,
       "damaged"},
      {Describe(s.Source("empty.png", ""), "5", "empty", "png"), "", true,
       "damaged"},
      {Describe(s.Source("empty.webp", ""), "6", "empty", "webp"), "", true,
       "damaged"},
      {Describe(s.Source("fake.png", "\x89PNG but no more"), "7", "fake",
                "png"),
       "", true, "damaged"},
      {Describe(s.Source("cut.jpg", jpeg.substr(0, jpeg.size() / 2)), "8",
                "cut", "jpg"),
       "", true, "damaged"},
  };
  size_t events_before = 0;
  for (const Case& c : cases) {
    auto st = s.manager->HandleFile(c.text);
    ASSERT_FALSE(st) << c.text;
    if (!c.error.empty()) {
      EXPECT_EQ(st.error().text(), c.error);
    }
    EXPECT_EQ(
        s.ctx.HasLog(LogLevel::kError, "无法解码文件：" + st.error().text()),
        c.decode_log)
        << c.text;
    // This call's events only.
    auto failed = s.ctx.events("conversion:failed");
    failed.erase(failed.begin(), failed.begin() + events_before);
    events_before += failed.size();
    if (c.code.empty()) {
      EXPECT_TRUE(failed.empty()) << c.text;
      continue;
    }
    ASSERT_EQ(failed.size(), 1u) << c.text;
    const auto description = nlohmann::json::parse(c.text);
    EXPECT_EQ(failed[0].data.at("code"), c.code) << c.text;
    EXPECT_EQ(failed[0].data.at("id"), description.at("id"));
    EXPECT_EQ(failed[0].data.at("name"), description.at("name"));
    EXPECT_EQ(failed[0].data.at("cause"), st.error().text());
  }
  EXPECT_EQ(s.manager->PendingCount(), 0u);
}

// The bytes, not the name, choose the decoder: a file named after another
// format converts as what it holds, and with target "originType" its output
// takes that type, on either route. A type outside the table stays refused
// (RefusesAndAddsNothing), and bytes no built-in codec knows keep the
// type of the name.
TEST(HandleFile, TakesTheTypeFromTheBytes) {
  // A flat grey PNG: smaller than any JPEG of it.
  Picture flat;
  flat.width = flat.height = 64;
  flat.layout = PixelLayout::kGray;
  flat.pixels.assign(64 * 64, 128);
  const std::string flat_png = basic::png::EncodePNG(flat, 100).value();
  struct Case {
    std::string name, type, bytes, tool, target, output, magic;
  };
  const Case cases[] = {
      {"png-named.jpg", "jpg", testutil::Png(40, 30), "", "originType",
       "png-named.png", "\x89PNG"},
      {"jpeg-named.png", "png", testutil::Jpeg(40, 30), "", "originType",
       "jpeg-named.jpg", "\xFF\xD8\xFF"},
      {"webp-named.jpeg", "jpeg", testutil::Webp(40, 30), "", "originType",
       "webp-named.webp", "RIFF"},
      {"engine-png.jpg", "jpg", testutil::Png(40, 30), "/usr/bin/vips",
       "originType", "engine-png.png", "\x89PNG"},
      // The output came out larger, but the source's bytes are no JPEG:
      // they never stand in for it.
      {"flat.jpg", "jpg", flat_png, "", "jpg", "flat.jpg", "\xFF\xD8\xFF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Services s;
    s.Change([&](config::App& app) {
      config::SetDefaultFormatOptions(app);
      app.LibvipsCmdPath = c.tool;
      app.Target = c.target;
    });
    const std::string path = s.Source(c.name, c.bytes);
    const std::string stem = c.name.substr(0, c.name.find('.'));
    auto st = s.manager->HandleFile(Describe(path, "1", stem, c.type));
    ASSERT_TRUE(st) << st.error().text();
    EXPECT_TRUE(s.manager->Convert().empty());
    const auto complete = s.ctx.events("conversion:complete");
    ASSERT_EQ(complete.size(), 1u);
    EXPECT_EQ(complete[0].data.at("path"), s.out_dir + "/" + c.output);
    EXPECT_TRUE(testing::TempDir::Read(s.out_dir + "/" + c.output)
                    .starts_with(c.magic));
  }
}

// A picture larger than the codecs take is its own failure, with the limit
// in its cause: refused at intake when its header says so, or when its
// target cannot hold it.
TEST(HandleFile, TooLargeIsItsOwnFailure) {
  // A real PNG whose header claims 20000 x 20000 pixels.
  std::string huge = testutil::Png(8, 8);
  for (size_t at : {16, 20}) {
    huge.replace(at, 4, std::string("\0\0\x4E\x20", 4));
  }
  Services s;
  auto refused = s.manager->HandleFile(
      Describe(s.Source("huge.png", huge), "1", "huge", "png"));
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().text().find("20000x20000 would need 1200000000 "
                                        "bytes decoded, more than the limit "
                                        "of 1073741824"),
            std::string::npos)
      << refused.error().text();

  // 20000 pixels wide: more than a WebP can hold.
  s.Change([](config::App& app) { app.Target = "webp"; });
  ASSERT_TRUE(s.manager->HandleFile(Describe(
      s.Source("wide.png", testutil::Png(20000, 2)), "2", "wide", "png")));
  EXPECT_EQ(s.manager->Convert().size(), 1u);

  const auto failed = s.ctx.events("conversion:failed");
  ASSERT_EQ(failed.size(), 2u);
  for (const auto& event : failed) {
    EXPECT_EQ(event.data.at("code"), "tooLarge") << event.data.dump();
  }
  EXPECT_NE(failed[1].data.at("cause").get<std::string>().find(
                "the format allows at most 16383 pixels"),
            std::string::npos)
      << failed[1].data.dump();
}

// Bytes a caller sends along are never converted: the file at the path is.
TEST(HandleFile, IgnoresTheCallersData) {
  Services s;
  s.Change([](config::App& app) { app.Target = "png"; });
  const std::string path = s.Source("a.png", testutil::Png(40, 30));
  // The size differs from the 40x30 file on disk, so the output's dimensions show which of the two
  // was converted.
  const std::string other = testutil::Png(8, 8);
  gchar* base64 = g_base64_encode(reinterpret_cast<const guchar*>(other.data()),
                                  other.size());
  auto description = nlohmann::json::parse(Describe(path, "id-a", "a", "png"));
  description["data"] = base64;
  // The JSON value holds its own copy of the text, so the GLib buffer can be freed at once.
  g_free(base64);
  ASSERT_TRUE(s.manager->HandleFile(description.dump()));
  EXPECT_TRUE(s.manager->Convert().empty());

  auto complete = s.ctx.events("conversion:complete");
  ASSERT_EQ(complete.size(), 1u);
  auto output = basic::png::DecodePNG(
      testing::TempDir::Read(complete[0].data.at("path").get<std::string>()));
  ASSERT_TRUE(output);
  EXPECT_EQ(output->width, 40);
  EXPECT_EQ(output->height, 30);
}

TEST(HandleFile, EngineRouteCopiesWithoutDecoding) {
  // The bootstrap installs the tool: without it this test fails.
  ASSERT_EQ(access("/usr/bin/vips", X_OK), 0) << "/usr/bin/vips is missing";
  Services s;
  s.Change([](config::App& app) { app.LibvipsCmdPath = "/usr/bin/vips"; });
  // The built-in route refuses the type "xyz", but here both the unknown type and the unreadable
  // content pass, since intake only copies the file.
  const std::string path = s.Source("a.xyz", "not an image");
  ASSERT_TRUE(s.manager->HandleFile(Describe(path, "1", "a", "xyz")));
  EXPECT_EQ(s.manager->PendingCount(), 1u);
  EXPECT_TRUE(s.ctx.HasLogPrefix(LogLevel::kInfo, "【创建临时文件】newname:"));
  s.manager->Clear();
}

TEST(HandleFile, SamePathTwiceGivesTwoRecords) {
  Services s;
  const std::string path = s.Source("a.png", testutil::Png(8, 8));
  ASSERT_TRUE(s.manager->HandleFile(Describe(path, "1", "a", "png")));
  // The same path and id again is not treated as a duplicate: each call adds a record.
  ASSERT_TRUE(s.manager->HandleFile(Describe(path, "1", "a", "png")));
  EXPECT_EQ(s.manager->PendingCount(), 2u);
  s.manager->Clear();
  EXPECT_EQ(s.manager->PendingCount(), 0u);
}

// Hands `count` files over at once, one thread each, as the page does: file
// i is the JPEG when jpeg_at(i), else the PNG. Returns how many were refused.
int HandOverAtOnce(Services& s, int count, const std::string& jpeg,
                   const std::string& png,
                   const std::function<bool(int)>& jpeg_at) {
  std::vector<std::thread> calls;
  std::atomic<int> failed{0};
  for (int i = 0; i < count; ++i) {
    // The index is captured by value because the loop changes it while threads run. The rest is
    // shared by reference, so jpeg_at must bear simultaneous calls.
    calls.emplace_back([&, i] {
      const bool is_jpeg = jpeg_at(i);
      auto st = s.manager->HandleFile(
          Describe(is_jpeg ? jpeg : png, std::to_string(i),
                   "n" + std::to_string(i), is_jpeg ? "jpg" : "png"));
      if (!st) ++failed;
    });
  }
  // Every thread is joined before returning, since they all use this function's locals and the
  // count is final only then.
  for (auto& t : calls) t.join();
  return failed;
}

TEST(HandleFile, TenSimultaneousCallsLeaveTenRecords) {
  Services s;
  const std::string jpeg = s.Source("a.jpg", testutil::Jpeg(64, 48));
  const std::string png = s.Source("b.png", testutil::Png(64, 48));
  EXPECT_EQ(HandOverAtOnce(s, 10, jpeg, png, [](int i) { return i % 2 == 0; }),
            0);
  // Fewer than ten records would mean that simultaneous calls overwrote each other's additions to
  // the list.
  EXPECT_EQ(s.manager->PendingCount(), 10u);
}

TEST(OpenFile, OpensTheFolderInOverwriteMode) {
  Services s;
  EXPECT_TRUE(s.manager->OpenFile("/a/b/c.jpg"));
  s.Change([](config::App& app) { app.OverwriteTarget = true; });
  EXPECT_TRUE(s.manager->OpenFile("/a/b/c.jpg"));
  // The first call opens the file path as given, the second, in overwrite mode, its folder "/a/b".
  // The path need not exist, as the test context only records what was asked for.
  EXPECT_EQ(s.ctx.urls(), (std::vector<std::string>{"/a/b/c.jpg", "/a/b"}));
}

TEST(HandleFile, RefusesWhatIsNotARegularFileWithoutWaitingOrGrowing) {
  Services s;
  for (const auto& odd : testing::MakeNonRegularFiles(s.dir)) {
    // "gif" is taken in without decoding and "jpg" is decoded, so both ways through intake must
    // refuse these files.
    for (const char* type : {"jpg", "gif"}) {
      SCOPED_TRACE(odd.label + " as " + type);
      // Run where an endless read or a FIFO's wait is cut short by limits.
      auto outcome = testing::RunBounded([&] {
        auto st = s.manager->HandleFile(Describe(odd.path, "1", "a", type));
        // The error is read only once the call is known to have failed. The pending count is
        // checked inside the lambda too, so that its single result covers everything.
        return !st &&
               st.error().text().starts_with("open " + odd.path + ": ") &&
               s.manager->PendingCount() == 0;
      });
      EXPECT_TRUE(outcome.passed) << outcome.how;
    }
  }
}

}  // namespace
}  // namespace brevalo::image
