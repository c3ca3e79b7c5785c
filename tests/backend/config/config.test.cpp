/*
 * Tests the life of the settings record: loading at start-up, replacing through SetConfig,
 * resetting through RestoreDefaults, and the file each of these leaves behind. Config is created
 * over a local store, reads conf.json at once, and receives its logging context afterwards through
 * SetContext. The record in memory and the file are checked separately, because some steps change
 * just one of them. Loading is lenient and keeps what fits, whereas SetConfig takes a text whole
 * or refuses it. HOME decides the default output folder, so tests change it through the fixture's
 * environment.
 */
#include "backend/config/config.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "backend/config/config_fixture.h"
#include "support/file_age.h"
#include "support/temp_dir.h"

namespace brevalo::config {
namespace {

using shell::LogLevel;
using testing::TempDir;

TEST_F(ConfigTest, FreshAccountStartsOnDefaultsAndWritesNothing) {
  std::string printed;
  auto config = Make(&printed);
  // A first start is no failure: nothing says "error", the log says why
  // the defaults are used.
  EXPECT_EQ(printed, "");
  // Defaults are computed here with the same HOME as the config under test, since the output
  // folder in them depends on it.
  Result<App> defaults = Config::defaults("");
  ASSERT_TRUE(defaults);
  EXPECT_EQ(*config->Settings(), *defaults);
  EXPECT_EQ(config->Settings()->OutDir, Home() + "/Brevalo");
  EXPECT_TRUE(std::filesystem::is_directory(Home() + "/Brevalo"));
  // The output folder is made at the first start, but the settings file has to wait for a change.
  EXPECT_FALSE(std::filesystem::exists(ConfFile()));
  ASSERT_EQ(ctx_.logs().size(), 1u);
  EXPECT_TRUE(ctx_.HasLog(LogLevel::kInfo,
                          "no settings file yet, starting on the defaults"));
}

// After a change the file matches the record written out by hand from the
// settings tables.
TEST_F(ConfigTest, FileWrittenAfterAChangeMatchesGolden) {
  auto config = Make();
  // Has to come before RestoreDefaults, which carries the current version over into the record it
  // writes.
  config->SetVersion("v1.1.9");
  ASSERT_TRUE(config->RestoreDefaults());
  EXPECT_EQ(ReadConf(), Golden("defaults"));

  // The pages send back what they got: the same file again.
  std::filesystem::remove(ConfFile());
  ASSERT_TRUE(config->SetConfig(config->GetAppConfig().dump()));
  EXPECT_EQ(ReadConf(), Golden("defaults"));
}

TEST_F(ConfigTest, GetAppConfigHasTwentyFiveKeysWithNullLists) {
  auto config = Make();
  nlohmann::json got = config->GetAppConfig();
  // The count holds for a record whose `look` and `candidates` are empty, because those two keys
  // are then left out. A new setting that is always written changes this number.
  EXPECT_EQ(got.size(), 25u);
  EXPECT_TRUE(got["sizes"].is_null());
  EXPECT_TRUE(got["plans"].is_null());
  EXPECT_EQ(got["gifOption"]["interframe-maxerror"], 32);
  EXPECT_TRUE(got["pngOption"]["background"].is_null());
  EXPECT_EQ(got["quality"], 80);
  EXPECT_EQ(got["lossless"], false);
  EXPECT_EQ(got["metadata"], "none");
  EXPECT_EQ(got["keepDates"], false);
  EXPECT_EQ(got["keepAnimations"], true);
  EXPECT_EQ(got["originals"], "trash");
}

// The visual target and the candidates of "best" are written only when set,
// so a file from before them (and one with them cleared) is the same file.
TEST_F(ConfigTest, TheLookIsKeptWhenSetAndLeftOutWhenEmpty) {
  auto config = Make();
  nlohmann::json record = config->GetAppConfig();
  EXPECT_FALSE(record.contains("look"));
  EXPECT_FALSE(record.contains("candidates"));
  record["look"] = "high";
  record["candidates"] = "webp,avif";
  ASSERT_TRUE(config->SetConfig(record.dump()));
  EXPECT_EQ(config->Settings()->Look, "high");
  const std::string stored = ReadConf();
  EXPECT_NE(stored.find(R"("look":"high")"), std::string::npos) << stored;
  EXPECT_NE(stored.find(R"("candidates":"webp,avif")"), std::string::npos);
  EXPECT_EQ(config->GetAppConfig()["look"], "high");

  // An empty text removes the key again instead of storing it as "", which is why the searches
  // below look for the bare name.
  record["look"] = "";
  record["candidates"] = "";
  ASSERT_TRUE(config->SetConfig(record.dump()));
  EXPECT_EQ(ReadConf().find("look"), std::string::npos);
  EXPECT_EQ(ReadConf().find("candidates"), std::string::npos);
}

// Start-up with a settings file that exists. Records built from the file
// alone: absent keys are zero, not defaults.
TEST_F(ConfigTest, LoadTable) {
  // Two outcomes are told apart. An object with a wrong-typed member loads partly: `quality` given
  // as "50" stays 0 while `target` is taken. Text that cannot be used as an object gives the full
  // defaults, hence 80 and originType. The number 1e999 belongs to the second group, as it is out
  // of range for any real.
  struct Case {
    std::string content;
    std::string printed;  // "error": the log says what was wrong
    bool defaults;        // the record is the defaults
    int64_t quality;
    std::string target;
  } cases[] = {
      {R"({"quality":50})", "", false, 50, ""},
      {R"({"Quality":50})", "", false, 50, ""},
      {R"({"QUALITY":50,"extra":{"a":[1]}})", "", false, 50, ""},
      {R"({"quality":"50","target":"webp"})", "error", false, 0, "webp"},
      {R"({"quality":50.5,"target":"webp"})", "error", false, 0, "webp"},
      {R"({"quality":99999999999999999999,"target":"webp"})", "error", false, 0,
       "webp"},
      {R"({"jpgOption":"x","target":"webp"})", "error", false, 0, "webp"},
      {"null", "error", true, 80, "originType"},
      {"[]", "error", true, 80, "originType"},
      {"42", "error", true, 80, "originType"},
      {"", "error", true, 80, "originType"},
      {"\xff\xfe garbage \x00", "error", true, 80, "originType"},
      {R"({"quality":50,"target":"we)", "error", true, 80, "originType"},
      {R"({"quality":1e999})", "error", true, 80, "originType"},
      {std::string(100000, '['), "error", true, 80, "originType"},
  };
  for (const Case& c : cases) {
    // Each case has a home of its own, so no folder or file from an earlier case can affect the
    // load.
    TempDir home;
    env_.Set("HOME", home.path().string());
    std::string path = home.Write(".config/Brevalo/conf.json", c.content);
    std::string printed;
    ::testing::internal::CaptureStdout();
    auto config =
        Config::NewConfig(localstore::LocalStore(home.file(".config/Brevalo")));
    printed = ::testing::internal::GetCapturedStdout();
    // The context is attached after loading has finished, yet the load errors are expected in it.
    // Config must therefore hold on to its early messages until SetContext gives them somewhere to
    // go.
    testing::RecordingContext ctx;
    config->SetContext(&ctx);

    auto record = config->Settings();
    // Nothing goes to the standard output stream; the log says it once.
    EXPECT_EQ(printed, "") << c.content;
    EXPECT_EQ(record->Quality, c.quality) << c.content;
    EXPECT_EQ(record->Target, c.target) << c.content;
    if (c.defaults) {
      EXPECT_EQ(*record, *Config::defaults("")) << c.content;
      // An unusable file is reported once, through the log.
      EXPECT_TRUE(ctx.HasLogPrefix(
          LogLevel::kError, "failed to load config, using the defaults: "))
          << c.content;
    } else {
      // A file that loads partly is not topped up from the defaults: the absent output folder
      // stays empty and the absent JPEG options stay zero.
      EXPECT_EQ(record->OutDir, "") << c.content;
      EXPECT_EQ(record->JpgOption, imagetype::JpgOption{}) << c.content;
      if (c.printed.empty()) {
        EXPECT_TRUE(ctx.logs().empty()) << c.content;
      } else {
        // Exactly one entry, so a partly loaded file is reported once however the load went on
        // after the mismatch.
        ASSERT_EQ(ctx.logs().size(), 1u) << c.content;
        EXPECT_TRUE(ctx.HasLogPrefix(
            LogLevel::kError, "config partly loaded, the rest left at zero: "))
            << c.content;
      }
    }
    // Start-up never rewrites the file.
    EXPECT_EQ(TempDir::Read(path), c.content) << c.content;
  }
}

// The built-in WebP lossless switch came later: older files lack it.
TEST_F(ConfigTest, LosslessReadsFalseWhenAbsentAndRoundTrips) {
  WriteConf(R"({"quality":50})");
  EXPECT_FALSE(Make()->Settings()->Lossless);
  WriteConf(R"({"quality":50,"lossless":true})");
  auto config = Make();
  EXPECT_TRUE(config->Settings()->Lossless);
  ASSERT_TRUE(config->SetConfig(config->GetAppConfig().dump()));
  // Matching the following key too checks the place of `lossless` in the sorted output, directly
  // before `maxBytes`.
  EXPECT_NE(ReadConf().find(R"("lossless":true,"maxBytes")"),
            std::string::npos);
}

TEST_F(ConfigTest, OptionRecordKeysAreReadExactlyAsListed) {
  WriteConf(
      R"({"gifOption":{"interframe_maxerror":5,"interpalette-maxerror":6},)"
      R"("tiffOption":{"q":80},"pngOption":{"background":[1,0.5,0]}})");
  auto config = Make();
  auto record = config->Settings();
  // The key with an underscore is a different name and is ignored. The value is then 0, neither
  // the 5 from the file nor the default 32.
  EXPECT_EQ(record->GifOption.InterframeMaxerror, 0);
  EXPECT_EQ(record->GifOption.InterpaletteMaxerror, 6);
  EXPECT_EQ(record->TiffOption.Q, 80);
  EXPECT_EQ(record->TiffOption.Xres, 0);
  EXPECT_EQ(record->PngOption.Background, (std::vector<double>{1, 0.5, 0}));
  // The PNG background was given and the GIF one was not; an absent list stays unset instead of
  // becoming an empty one.
  EXPECT_FALSE(record->GifOption.Background.has_value());
}

TEST_F(ConfigTest, SizesAndPresetsEncoding) {
  auto config = Make();
  ASSERT_TRUE(config->SetConfig(
      R"({"sizes":[{"width":800,"height":0,"strategy":1},)"
      R"({"height":600,"width":0,"strategy":0}],)"
      R"("plans":[{"name":"web","isDefault":true,"version":"",)"
      R"("groups":[{"enable":false,"name":"g","filters":[{"name":"f",)"
      R"("argsType":"","args":"a<b"}]},{}]}],"prefix":"a&b"})"));
  auto record = config->Settings();
  ASSERT_EQ(record->Sizes.size(), 2u);
  EXPECT_EQ(record->Sizes[0].String(), "800x0");
  EXPECT_EQ(record->Sizes[1].String(), "0x600");
  std::string file = ReadConf();
  // A zero width or height is left out, while a zero strategy is written. The second size was sent
  // with height first and width 0, and comes back as height and strategy alone.
  EXPECT_NE(file.find(R"("sizes":[{"width":800,"strategy":1},)"
                      R"({"height":600,"strategy":0}])"),
            std::string::npos)
      << file;
  // False flags and empty texts disappear from presets: `version`, `enable` and `argsType` were
  // sent but are not stored. A group with nothing set still keeps its place as {}, so the number
  // of groups survives.
  EXPECT_NE(file.find(R"("plans":[{"isDefault":true,"name":"web","groups":)"
                      R"([{"name":"g","filters":[{"name":"f",)"
                      R"("args":"a\u003cb"}]},{}]}])"),
            std::string::npos)
      << file;
  EXPECT_NE(file.find(R"("prefix":"a\u0026b")"), std::string::npos);
  // Keys in ascending byte order.
  EXPECT_LT(file.find("\"maxBytes\""), file.find("\"outDir\""));
  // Upper case sorts before lower case, so the D in outDir does not matter here; "o" before "ov"
  // is decided at the second letter, u before v.
  EXPECT_LT(file.find("\"outDir\""), file.find("\"overwritetarget\""));
}

TEST_F(ConfigTest, SetConfigReplacesTheWholeRecord) {
  auto config = Make();
  ASSERT_TRUE(config->SetConfig(
      R"({"libvipscmdpath":"/usr/bin/vips","quality":70,"target":"webp"})"));
  EXPECT_EQ(config->Settings()->LibvipsCmdPath, "/usr/bin/vips");
  // A text without the tool path clears it; everything absent is zero.
  ASSERT_TRUE(config->SetConfig(R"({"quality":60})"));
  auto record = config->Settings();
  EXPECT_EQ(record->LibvipsCmdPath, "");
  EXPECT_EQ(record->Target, "");
  EXPECT_EQ(record->Quality, 60);
  // The expected file is the all-zero record with one value swapped, which shows that nothing from
  // the earlier call, such as the tool path or the target, is left in it.
  EXPECT_EQ(ReadConf(),
            Replaced(Golden("zero"), {{R"("quality":0)", R"("quality":60)"}}));
}

TEST_F(ConfigTest, SetConfigThatDoesNotDecodeChangesNothing) {
  auto config = Make();
  ASSERT_TRUE(config->SetConfig(R"({"quality":70})"));
  const std::string before = ReadConf();
  // The last two texts would load partly at start-up. Here they are refused whole, so a bad
  // request cannot reset settings that were fine.
  for (const char* text : {"not json", "null", "[1]", "7",
                           R"({"quality":"high"})", R"({"quality":70.5})"}) {
    Status s = config->SetConfig(text);
    ASSERT_FALSE(s) << text;
    EXPECT_EQ(config->Settings()->Quality, 70) << text;
    EXPECT_EQ(ReadConf(), before) << text;
    // The logged message wraps the same error text that the caller gets back, so the two can be
    // matched.
    EXPECT_TRUE(ctx_.HasLog(LogLevel::kError,
                            "failed to unmarshal config: " + s.error().text()))
        << text;
  }
}

TEST_F(ConfigTest, RestoreDefaultsKeepsToolPathAndVersionOnly) {
  auto config = Make();
  config->SetVersion("v1.1.9");
  ASSERT_TRUE(config->SetConfig(
      R"({"libvipscmdpath":"/usr/bin/vips","outDir":"/custom","version":"old",)"
      R"("plans":[{"name":"p"}],"quality":10,"tiffOption":{"keep":"all"}})"));
  ASSERT_TRUE(config->RestoreDefaults());
  auto record = config->Settings();
  App want = *Config::defaults("/usr/bin/vips");
  // The version sent in the record replaced the one from SetVersion, so "old" is what
  // RestoreDefaults finds and keeps. The tool path is handed to defaults() for the same reason,
  // while presets, quality and output folder are reset.
  want.Version = "old";
  EXPECT_EQ(*record, want);
  EXPECT_EQ(record->OutDir, Home() + "/Brevalo");
  EXPECT_TRUE(record->Plans.empty());
}

TEST_F(ConfigTest, RestoreDefaultsRecreatesTheOutputFolder) {
  auto config = Make();
  std::filesystem::remove(Home() + "/Brevalo");
  ASSERT_TRUE(config->RestoreDefaults());
  EXPECT_TRUE(std::filesystem::is_directory(Home() + "/Brevalo"));
}

TEST_F(ConfigTest, RestoreDefaultsWithoutHomeFailsAndKeepsRecord) {
  auto config = Make();
  ASSERT_TRUE(config->SetConfig(R"({"quality":10})"));
  // HOME is emptied after the start, so the failure arises in RestoreDefaults itself. An empty
  // value counts as not defined.
  env_.Set("HOME", "");
  ::testing::internal::CaptureStdout();
  Status s = config->RestoreDefaults();
  std::string printed = ::testing::internal::GetCapturedStdout();
  ASSERT_FALSE(s);
  EXPECT_EQ(printed, "");
  EXPECT_EQ(s.error().text(),
            "failed to get user directory: $HOME is not defined");
  EXPECT_TRUE(ctx_.HasLog(LogLevel::kError, s.error().text()));
  // The defaults have to be complete before the record is replaced; otherwise this failure would
  // lose the 10.
  EXPECT_EQ(config->Settings()->Quality, 10);
}

TEST_F(ConfigTest, StartWithoutHomeOrOutputFolderUsesDefaultsWithoutOutDir) {
  env_.Set("HOME", "");
  std::string printed;
  auto config = Make(&printed);
  EXPECT_EQ(printed, "");
  EXPECT_TRUE(ctx_.HasLog(
      LogLevel::kError, "failed to get user directory: $HOME is not defined"));
  // The defaults cannot be computed without a home, so the lambda borrows a temporary one. Apart
  // from the output folder, which is blanked next, the result must not depend on which home was
  // used.
  App want = *[] {
    testing::TempDir other;
    testing::ScopedEnv env;
    env.Set("HOME", other.path().string());
    return Config::defaults("");
  }();
  want.OutDir = "";
  EXPECT_EQ(*config->Settings(), want);

  // A home folder that does not exist: the output folder cannot be made.
  env_.Set("HOME", home_.file("gone/ann"));
  auto again = Make(&printed);
  EXPECT_EQ(printed, "");
  EXPECT_TRUE(ctx_.HasLogPrefix(LogLevel::kError,
                                "failed to create default output directory: "));
  EXPECT_EQ(again->Settings()->OutDir, "");
}

TEST_F(ConfigTest, SetVersionChangesMemoryOnly) {
  WriteConf(R"({"version":"v1.0.0"})");
  auto config = Make();
  EXPECT_EQ(config->GetVersion(), "v1.0.0");
  EXPECT_EQ(config->SetVersion("v1.1.9"), "v1.1.9");
  EXPECT_EQ(config->GetVersion(), "v1.1.9");
  // The file still has the version it was loaded with; the new one reaches it with the next change
  // that is stored.
  EXPECT_EQ(ReadConf(), R"({"version":"v1.0.0"})");
}

TEST_F(ConfigTest, UnwritableFolderLogsAndKeepsNewRecord) {
  // A regular file stands where a parent folder is needed, so the settings folder cannot be
  // created. This fails for root as well, which a folder without write permission would not.
  std::string file = home_.Write("plain", "");
  ::testing::internal::CaptureStdout();
  auto config = Config::NewConfig(localstore::LocalStore(file + "/Brevalo"));
  ::testing::internal::GetCapturedStdout();
  config->SetContext(&ctx_);
  Status s = config->SetConfig(R"({"quality":42})");
  ASSERT_FALSE(s);
  // The record in memory is replaced before the file is written and is not rolled back when
  // storing fails, so the session goes on with the new settings.
  EXPECT_EQ(config->Settings()->Quality, 42);
  int lines = 0;
  for (const auto& line : ctx_.logs())
    if (line.level == LogLevel::kError &&
        line.message == "failed to store config: " + s.error().text())
      ++lines;
  EXPECT_EQ(lines, 2);  // from store, then from SetConfig
}

// Readers always see a whole record while writers replace it, and after
// racing changes the file holds the latest record.
TEST_F(ConfigTest, ConcurrentReplaceAndStore) {
  auto config = Make();
  std::atomic<bool> stop{false};
  std::atomic<int> torn{0};
  std::thread reader([&] {
    while (!stop) {
      // The reader keeps one snapshot for all its comparisons. Calling Settings() again for each
      // member could mix two records that are each whole.
      auto record = config->Settings();
      // Every record written below has prefix == suffix == quality.
      if (record->Prefix != record->Suffix ||
          (!record->Prefix.empty() &&
           record->Prefix != std::to_string(record->Quality)))
        ++torn;
    }
  });
  std::vector<std::thread> writers;
  for (int w = 0; w < 4; ++w)
    writers.emplace_back([&, w] {
      for (int i = 0; i < 10; ++i) {
        // The value is different for each write: writer 2 uses 200 to 209. A record mixed from two
        // writes would therefore show unequal members.
        int q = w * 100 + i;
        std::string s = std::to_string(q);
        ASSERT_TRUE(config->SetConfig(R"({"quality":)" + s + R"(,"prefix":")" +
                                      s + R"(","suffix":")" + s + "\"}"));
      }
    });
  for (auto& w : writers) w.join();
  // Set after the writers have been joined, so the reader runs alongside all the writes.
  stop = true;
  reader.join();
  EXPECT_EQ(torn, 0);
  // The file holds the last record, whole.
  const std::string q = std::to_string(config->Settings()->Quality);
  EXPECT_EQ(config->Settings()->Prefix, q);
  // Replacing the record and storing it must happen in the same order across threads. If a slower
  // store could land after a newer one, the file would hold an older number than the memory does.
  EXPECT_EQ(ReadConf(),
            Replaced(Golden("zero"),
                     {{R"("quality":0)", R"("quality":)" + q},
                      {R"("prefix":"")", R"("prefix":")" + q + '"'},
                      {R"("suffix":"")", R"("suffix":")" + q + '"'}}));
}

TEST_F(ConfigTest, StartRemovesStaleTemporariesOfTheFolderOnly) {
  using namespace std::chrono_literals;
  WriteConf("{}");
  const std::string stale =
      home_.Write(".config/Brevalo/.conf.json.tmp-AbC123", "{");
  const std::string fresh =
      home_.Write(".config/Brevalo/.stats.json.tmp-Fresh1", "{");
  const std::string other = home_.Write(".config/Brevalo/notes.txt", "mine");
  // The three files separate the two conditions for removal: the first has a matching name and is
  // old, the second matches but is new, as a write still running would be, and the third is old
  // but has an ordinary name.
  testing::AgeFile(stale, 2h);
  testing::AgeFile(other, 2h);
  Make();
  EXPECT_FALSE(std::filesystem::exists(stale));
  EXPECT_TRUE(std::filesystem::exists(fresh));
  EXPECT_EQ(TempDir::Read(other), "mine");
}

}  // namespace
}  // namespace brevalo::config
