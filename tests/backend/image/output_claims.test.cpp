// Output names within one run: the claims in hand-over order, and whole runs
// where outputs of several files would share a path, on the built-in route
// and with the real vips tool.

#include "backend/image/output_claims.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "image_test_util.h"

namespace brevalo::image {
namespace {

using testutil::Services;
using testutil::SizeEntry;
namespace fs = std::filesystem;

TEST(NumberedPath, GoesBeforeTheLastDotOfTheFileName) {
  const std::pair<std::string, std::string> cases[] = {
      {"/o/a.webp", "/o/a (2).webp"},
      {"/o/s_a-800x600_min.webp", "/o/s_a-800x600_min (2).webp"},
      {"/o/a.b.jpg", "/o/a.b (2).jpg"},
      {"/o.d/a", "/o.d/a (2)"},  // a dot in the folder is not the extension's
      {"/o/a.", "/o/a (2)."},    // empty extension
      {"a.png", "a (2).png"},
  };
  for (const auto& [path, want] : cases) {
    EXPECT_EQ(NumberedPath(path, 2), want) << path;
  }
  EXPECT_EQ(NumberedPath("/o/a.webp", 13), "/o/a (13).webp");
}

// n files all named a.webp, each on its own thread, the last turn started
// first; the turns `skip` picks are ended before anyone waits (files
// skipped). Returns the name each turn got ("" for a skipped one).
std::vector<std::string> ClaimInTurns(size_t n,
                                      const std::function<bool(size_t)>& skip) {
  OutputClaims claims(std::vector<std::string>(n, "/src/x.png"));
  std::vector<std::string> got(n);
  std::vector<std::thread> threads;
  for (size_t i = n; i-- > 0;) {
    if (skip(i)) continue;
    threads.emplace_back([&, i] {
      claims.Begin(i);
      got[i] = claims.Claim(i, "/o/a.webp");
      claims.End(i);
    });
  }
  for (size_t i = 0; i < n; ++i) {
    if (skip(i)) claims.End(i);
  }
  for (auto& t : threads) t.join();
  return got;
}

TEST(OutputClaims, TurnsFollowHandOverOrderWhoeverStartsFirst) {
  EXPECT_EQ(ClaimInTurns(4, [](size_t) { return false; }),
            (std::vector<std::string>{"/o/a.webp", "/o/a (2).webp",
                                      "/o/a (3).webp", "/o/a (4).webp"}));
}

// Many waiters with every third turn skipped: an ended turn may let several
// later turns go at once, and each waiter must still go exactly in its turn.
TEST(OutputClaims, ManyWaitersGoInTurnAcrossSkippedTurns) {
  const size_t n = 60;
  auto skipped = [](size_t i) { return i % 3 == 1; };
  std::vector<std::string> expected(n);
  int number = 0;
  for (size_t i = 0; i < n; ++i) {
    if (skipped(i)) continue;
    expected[i] =
        ++number == 1 ? "/o/a.webp" : NumberedPath("/o/a.webp", number);
  }
  EXPECT_EQ(ClaimInTurns(n, skipped), expected);
}

TEST(OutputClaims, SkippedTurnsDoNotHoldLaterOnesAndSourcesStayTheirs) {
  OutputClaims claims({"/s/a.webp", "/s/b.png", "/s/c.png"});
  claims.End(0);  // never converted
  claims.Begin(1);
  // Another file's source is not handed out, even when its file never
  // claims it; a path is the same path however it is spelled.
  EXPECT_EQ(claims.Claim(1, "/s/a.webp"), "/s/a (2).webp");
  EXPECT_EQ(claims.Claim(1, "/s//./a.webp"), "/s//./a (3).webp");
  EXPECT_EQ(claims.Claim(1, "/s/b.png"), "/s/b.png");  // its own source
  EXPECT_EQ(claims.Claim(1, "/s/b.png"), "/s/b (2).png");
  claims.End(1);
  claims.End(1);  // ending twice changes nothing
  claims.Begin(2);
  EXPECT_EQ(claims.Claim(2, "/s/b.png"), "/s/b (3).png");
  claims.End(2);
}

// --- Whole runs -------------------------------------------------------------

// The description the page sends, with a relative folder when not empty.
std::string Describe(const std::string& path, const std::string& id,
                     const std::string& name, const std::string& type,
                     const std::string& rel_dir = "") {
  auto j = nlohmann::json::parse(testutil::Describe(path, id, name, type));
  if (!rel_dir.empty()) j["relDir"] = rel_dir;
  return j.dump();
}

// Width and height of a written WebP, or 0x0.
std::pair<int, int> WebpSize(const std::string& path) {
  auto pic = basic::webp::DecodeWebP(testing::TempDir::Read(path));
  if (!pic) return {0, 0};
  return {pic->width, pic->height};
}

// Every file under dir, relative to it, but the fixtures' ".keep".
std::set<std::string> Listing(const std::string& dir) {
  std::set<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    if (e.is_regular_file() && e.path().filename() != ".keep") {
      out.insert(fs::relative(e.path(), dir).string());
    }
  }
  return out;
}

// The "conversion:complete" events by id, the first `skip` left out.
std::map<std::string, nlohmann::json> CompleteById(
    const testing::RecordingContext& ctx, size_t skip = 0) {
  std::map<std::string, nlohmann::json> out;
  const auto events = ctx.events("conversion:complete");
  for (size_t i = skip; i < events.size(); ++i) {
    out[events[i].data.at("id")] = events[i].data;
  }
  return out;
}

// Holds the file "id1" at the start of its handling until "id2" has started
// too, so that the later file of the list is not behind the earlier one.
void LetTheSecondCatchUp(Services& s) {
  struct Latch {
    std::mutex mu;
    std::condition_variable cv;
    bool second_started = false;
  };
  auto latch = std::make_shared<Latch>();
  s.manager->SetBeforeHandleHookForTesting([=](const File& f) {
    std::unique_lock lock(latch->mu);
    if (f.ID == "id2") {
      latch->second_started = true;
      latch->cv.notify_all();
    } else if (f.ID == "id1") {
      latch->cv.wait(lock, [&] { return latch->second_started; });
    }
  });
}

struct Route {
  const char* name;
  const char* engine;  // the engine path; "" for the built-in route
  // The variant labels of a fit 16x0 entry for 64x48 and 48x64 sources.
  const char* label_landscape;
  const char* label_portrait;
  friend void PrintTo(const Route& route, std::ostream* os) {
    *os << route.name;
  }
};

class OutputNames : public ::testing::TestWithParam<Route> {
 protected:
  void SetUp() override {
    if (*GetParam().engine && access(GetParam().engine, X_OK) != 0) {
      GTEST_SKIP() << "no " << GetParam().engine;
    }
    s_.Change([&](config::App& app) {
      app.LibvipsCmdPath = GetParam().engine;
      app.Target = "webp";
    });
  }
  Services s_;
};

TEST_P(OutputNames, SameNamesFromTwoFoldersGetNumberedInHandOverOrder) {
  const Route& route = GetParam();
  s_.Change([](config::App& app) { app.Sizes = {SizeEntry(16, 0, 1)}; });
  // Same name, different pictures: each output's size tells its source.
  const std::string one = s_.Source("card1/a.jpg", testutil::Jpeg(64, 48));
  const std::string two = s_.Source("card2/a.jpg", testutil::Jpeg(48, 64));
  const std::string l1 = route.label_landscape, l2 = route.label_portrait;

  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run == 0 ? "first run" : "second run");
    ASSERT_TRUE(s_.manager->HandleFile(Describe(one, "id1", "a", "jpg")));
    ASSERT_TRUE(s_.manager->HandleFile(Describe(two, "id2", "a", "jpg")));
    LetTheSecondCatchUp(s_);
    const size_t earlier = s_.ctx.events("conversion:complete").size();
    EXPECT_TRUE(s_.manager->Convert().empty());

    const std::string& out = s_.out_dir;
    // The variant of the first file names its label, so only the second
    // variant is numbered where both labels agree.
    const std::string v1 = "a-" + l1 + ".webp";
    const std::string v2 =
        l1 == l2 ? "a-" + l2 + " (2).webp" : "a-" + l2 + ".webp";
    // A second run replaces its own outputs: no "(3)".
    EXPECT_EQ(Listing(out),
              (std::set<std::string>{"a.webp", "a (2).webp", v1, v2}));
    EXPECT_EQ(WebpSize(out + "/a.webp"), std::make_pair(64, 48));
    EXPECT_EQ(WebpSize(out + "/a (2).webp"), std::make_pair(48, 64));
    EXPECT_EQ(WebpSize(out + "/" + v1).second, 12);
    EXPECT_EQ(WebpSize(out + "/" + v2).second, 21);

    auto complete = CompleteById(s_.ctx, earlier);
    ASSERT_EQ(complete.size(), 2u);
    EXPECT_EQ(complete["id1"].at("path"), out + "/a.webp");
    EXPECT_EQ(complete["id2"].at("path"), out + "/a (2).webp");
    for (auto& [id, e] : complete) {
      const std::string path = e.at("path");
      EXPECT_EQ(e.at("size"), int64_t(fs::file_size(path))) << id;
    }
  }
}

TEST_P(OutputNames, OverwriteModeKeepsBothOutputsBesideTheirSources) {
  s_.Change([](config::App& app) { app.OverwriteTarget = true; });
  const std::string png = testutil::Png(40, 30);
  const std::string jpg = testutil::Jpeg(30, 40);
  const std::string a_png = s_.Source("a.png", png);
  const std::string a_jpg = s_.Source("a.jpg", jpg);
  ASSERT_TRUE(s_.manager->HandleFile(Describe(a_png, "id1", "a", "png")));
  ASSERT_TRUE(s_.manager->HandleFile(Describe(a_jpg, "id2", "a", "jpg")));
  LetTheSecondCatchUp(s_);
  EXPECT_TRUE(s_.manager->Convert().empty());

  EXPECT_EQ(WebpSize(s_.src_dir + "/a.webp"), std::make_pair(40, 30));
  EXPECT_EQ(WebpSize(s_.src_dir + "/a (2).webp"), std::make_pair(30, 40));
  EXPECT_EQ(testing::TempDir::Read(a_png), png);
  EXPECT_EQ(testing::TempDir::Read(a_jpg), jpg);
  auto complete = CompleteById(s_.ctx);
  EXPECT_EQ(complete["id1"].at("path"), s_.src_dir + "/a.webp");
  EXPECT_EQ(complete["id2"].at("path"), s_.src_dir + "/a (2).webp");
  EXPECT_EQ(Listing(s_.out_dir), std::set<std::string>{});
}

TEST_P(OutputNames, RelativeFoldersMirrorTheDroppedTree) {
  const Route& route = GetParam();
  s_.Change([](config::App& app) { app.Sizes = {SizeEntry(16, 0, 1)}; });
  const std::string jpeg = testutil::Jpeg(64, 48);
  // Dropped: the folder Trip (with day1 inside) and the loose file b.png.
  ASSERT_TRUE(s_.manager->HandleFile(
      Describe(s_.Source("Trip/a.jpg", jpeg), "id1", "a", "jpg", "Trip")));
  ASSERT_TRUE(s_.manager->HandleFile(Describe(
      s_.Source("Trip/day1/a.jpg", jpeg), "id2", "a", "jpg", "Trip/day1/")));
  ASSERT_TRUE(s_.manager->HandleFile(
      Describe(s_.Source("b.png", testutil::Png(64, 48)), "id3", "b", "png")));
  EXPECT_TRUE(s_.manager->Convert().empty());

  const std::string v = std::string("-") + route.label_landscape + ".webp";
  EXPECT_EQ(
      Listing(s_.out_dir),
      (std::set<std::string>{"Trip/a.webp", "Trip/a" + v, "Trip/day1/a.webp",
                             "Trip/day1/a" + v, "b.webp", "b" + v}));
  auto complete = CompleteById(s_.ctx);
  EXPECT_EQ(complete["id2"].at("path"), s_.out_dir + "/Trip/day1/a.webp");
  EXPECT_EQ(WebpSize(s_.out_dir + "/Trip/day1/a.webp"), std::make_pair(64, 48));

  // Overwrite mode ignores the relative folder.
  s_.Change([](config::App& app) { app.OverwriteTarget = true; });
  ASSERT_TRUE(s_.manager->HandleFile(Describe(s_.src_dir + "/Trip/day1/a.jpg",
                                              "id4", "a", "jpg", "Trip/day1")));
  EXPECT_TRUE(s_.manager->Convert().empty());
  EXPECT_TRUE(fs::exists(s_.src_dir + "/Trip/day1/a.webp"));
  EXPECT_FALSE(fs::exists(s_.src_dir + "/Trip/day1/Trip"));
}

INSTANTIATE_TEST_SUITE_P(
    Routes, OutputNames,
    ::testing::Values(Route{"builtin", "", "16x12", "16x21"},
                      Route{"vips", "/usr/bin/vips", "16x0", "16x0"}),
    [](const auto& info) { return std::string(info.param.name); });

// The restore rule puts each source's bytes back under its own numbered name
// and never over another file's output.
TEST(OutputNames, KeepTheSourceRuleFollowsTheNumberedNames) {
  for (const std::string prefix : {"", "s_"}) {
    SCOPED_TRACE("prefix \"" + prefix + "\"");
    Services s;
    s.Change([&](config::App& app) {
      app.Target = "jpg";
      app.Quality = 100;  // the re-encoded JPEGs come out larger
      app.Prefix = prefix;
    });
    const std::string one = testutil::Jpeg(200, 150, 30);
    const std::string two = testutil::Jpeg(150, 200, 30);
    ASSERT_TRUE(s.manager->HandleFile(
        Describe(s.Source("d1/a.jpg", one), "id1", "a", "jpg")));
    ASSERT_TRUE(s.manager->HandleFile(
        Describe(s.Source("d2/a.jpg", two), "id2", "a", "jpg")));
    LetTheSecondCatchUp(s);
    EXPECT_TRUE(s.manager->Convert().empty());

    const std::string& out = s.out_dir;
    EXPECT_EQ(testing::TempDir::Read(out + "/a.jpg"), one);
    EXPECT_EQ(testing::TempDir::Read(out + "/a (2).jpg"), two);
    auto complete = CompleteById(s.ctx);
    EXPECT_EQ(complete["id1"].at("path"), out + "/" + prefix + "a.jpg");
    EXPECT_EQ(complete["id2"].at("path"), out + "/" + prefix + "a (2).jpg");
    EXPECT_EQ(complete["id1"].at("size"), int64_t(one.size()));
    EXPECT_EQ(complete["id2"].at("size"), int64_t(two.size()));
    if (prefix.empty()) {
      EXPECT_EQ(Listing(out), (std::set<std::string>{"a.jpg", "a (2).jpg"}));
    } else {
      // The larger outputs keep their own names.
      EXPECT_EQ(Listing(out),
                (std::set<std::string>{"a.jpg", "a (2).jpg", "s_a.jpg",
                                       "s_a (2).jpg"}));
      EXPECT_GT(fs::file_size(out + "/s_a (2).jpg"), two.size());
    }
  }
}

}  // namespace
}  // namespace brevalo::image
