// The save-argument builders on their own: number forms, the loose
// substring test, empty texts and switches, and the help-text cache under
// concurrent use.
#include "backend/engine/imagesave/builder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <mutex>
#include <thread>

#include "backend/engine/builders.h"
#include "backend/engine/engine_fixture.h"
#include "support/fake_vips.h"

namespace brevalo::testing {
namespace {

using Args = std::vector<std::string>;
using libvips::Builders;

TEST(NumberForms, RealsAreShortestFixedPoint) {
  // FormatReal gives the fewest digits that read back to the same double, with no exponent and no
  // trailing .0: 32.0 becomes 32, and 1e20 and 1e-7, which a general shortest form would print
  // with an exponent, are written out in full.
  const std::vector<std::pair<double, std::string>> reals = {
      {32.0, "32"},        {0.5, "0.5"},
      {1.5, "1.5"},        {1.0, "1"},
      {0.1, "0.1"},        {-2.25, "-2.25"},
      {0.0, "0"},          {1e20, "100000000000000000000"},
      {1e-7, "0.0000001"},
  };
  for (const auto& [value, text] : reals) {
    EXPECT_EQ(imagesave::FormatReal(value), text) << value;
  }
  // FormatReal6 pads to six decimals even for whole numbers. The TIFF resolutions take this form,
  // as the xres case below shows, while dither and distance take the short one.
  EXPECT_EQ(imagesave::FormatReal6(1.0), "1.000000");
  EXPECT_EQ(imagesave::FormatReal6(2.5), "2.500000");
  EXPECT_EQ(imagesave::FormatReal6(0.0), "0.000000");
  EXPECT_EQ(imagesave::FormatNumber(-3), "-3");
  EXPECT_EQ(imagesave::FormatNumber(0), "0");
}

// Builders over a fake tool, called directly with fixed paths.
class BuilderTest : public ::testing::Test {
 protected:
  BuilderTest()
      : settings_(fake_.tool()),
        gate_(std::make_shared<libvips::SpawnProcessRunner>(), 2),
        builders_(imagesave::Env{settings_.config(), ctx_, gate_}) {
    fake_.SetHeader("width: 10\n");
  }

  // The declaration order is the construction order, and the constructor relies on it: settings_
  // takes the tool path from fake_, and builders_ is made from the config, context and gate, so it
  // comes last and is destroyed first.
  FakeVips fake_;
  SettingsFixture settings_;
  RecordingContext ctx_;
  libvips::ToolGate gate_;
  Builders builders_;
};

// One row of the table: help is what the fake tool prints, change edits the default record, and
// build asks one builder for its list. An option lands in expected when its name occurs in help
// and the record gives it a value, which for a switch means on.
struct OptionCase {
  std::string name;
  std::string help;
  std::function<void(config::App&)> change;
  std::function<Args(Builders&, const config::App&)> build;
  Args expected;
};

TEST_F(BuilderTest, OptionsFollowTheHelpTextAndTheRecord) {
  const std::vector<OptionCase> cases = {
      {"near-lossless satisfies lossless",
       "   near-lossless - ...\n",
       [](config::App& a) { a.WebpOption.Lossless = true; },
       [](Builders& b, const config::App& a) {
         // The name is looked up as a plain substring, so "lossless" is found inside
         // "near-lossless" and the switch is passed although the help has no separate entry for
         // it.
         return b.For("webp")->Arguments(a, "S", "D");
       },
       {"webpsave", "S", "D", "--lossless"}},
      {"no capital Q, no --Q",
       "quant-table optimize-coding quality",
       [](config::App&) {},
       [](Builders& b, const config::App& a) {
         // The search is case-sensitive: this help has several small q letters but no capital Q,
         // so the default quality of 75 is left out.
         return b.For("jpg")->Arguments(a, "S", "D");
       },
       {"jpegsave", "S", "D", "--quant-table", "3", "--optimize-coding"}},
      {"no capital Q in PNG",
       "compression palette",
       [](config::App&) {},
       [](Builders& b, const config::App& a) {
         return b.For("png")->Arguments(a, "S", "D");
       },
       {"pngsave", "S", "D", "--compression", "9", "--palette"}},
      {"empty filter and keep",
       "filter keep dither",
       [](config::App& a) {
         // Both texts default to "none", which would be passed. An empty text means the option is
         // dropped even though the help names it.
         a.PngOption.Filter = "";
         a.PngOption.Keep = "";
         a.PngOption.Dither = 1.0;
       },
       [](Builders& b, const config::App& a) {
         return b.For("png")->Arguments(a, "S", "D");
       },
       {"pngsave", "S", "D", "--dither", "1"}},
      {"gif fraction dither, reuse off",
       "dither interframe-maxerror reuse interlace",
       [](config::App& a) {
         // A switch that is off leaves no trace in the list, so --reuse is missing here although
         // the help offers it, while the untouched interframe-maxerror still passes its default of
         // 32.
         a.GifOption.Dither = 0.5;
         a.GifOption.Reuse = false;
         a.GifOption.Interlace = true;
       },
       [](Builders& b, const config::App& a) {
         return b.For("gif")->Arguments(a, "S", "D");
       },
       {"gifsave", "S", "D", "--dither", "0.5", "--interframe-maxerror", "32",
        "--interlace"}},
      {"webp kmin and kmax at 0",
       "kmin kmax",
       [](config::App&) {},
       [](Builders& b, const config::App& a) {
         // Zero is a real value for numeric options, not a sign for unset: the defaults of 0 are
         // passed on, unlike empty texts.
         return b.For("webp")->Arguments(a, "S", "D");
       },
       {"webpsave", "S", "D", "--kmin", "0", "--kmax", "0"}},
      {"depth inside bitdepth, empty depth",
       "   bitdepth\n",
       [](config::App&) {},
       [](Builders& b, const config::App& a) {
         // "depth" is found inside "bitdepth", so the help check alone would let --depth through.
         // It stays out because its text is empty by default.
         return b.For("tiff")->Arguments(a, "S", "D");
       },
       {"tiffsave", "S", "D", "--bitdepth", "8"}},
      {"depth inside bitdepth, depth set",
       "   bitdepth\n",
       [](config::App& a) { a.TiffOption.Depth = "onetile"; },
       [](Builders& b, const config::App& a) {
         // With a text set, the same substring match now passes --depth, although the help lists
         // bitdepth alone.
         return b.For("tiff")->Arguments(a, "S", "D");
       },
       {"tiffsave", "S", "D", "--bitdepth", "8", "--depth", "onetile"}},
      {"tile off still passes tile size; six-decimal resolutions",
       "tile-width tile-height xres yres",
       [](config::App& a) {
         // The number form depends on the option: 2.5 becomes 2.500000 here, where a dither of 0.5
         // stays 0.5. A resolution of 0 is still passed.
         a.TiffOption.Xres = 2.5;
         a.TiffOption.Yres = 0;
       },
       [](Builders& b, const config::App& a) {
         return b.For("tiff")->Arguments(a, "S", "D");
       },
       {"tiffsave", "S", "D", "--tile-width", "256", "--tile-height", "256",
        "--xres", "2.500000", "--yres", "0.000000"}},
      {"tile on",
       "tile-width tile-height",
       [](config::App& a) { a.TiffOption.Tile = true; },
       [](Builders& b, const config::App& a) {
         // The bare name "tile" is found inside "tile-width", so turning the switch on is enough
         // to add --tile ahead of the two sizes.
         return b.For("tiff")->Arguments(a, "S", "D");
       },
       {"tiffsave", "S", "D", "--tile", "--tile-width", "256", "--tile-height",
        "256"}},
      {"jxl distance and Q both",
       "Q distance",
       [](config::App& a) { a.JxlOption.Distance = 1.5; },
       [](Builders& b, const config::App& a) {
         // Setting a distance does not suppress Q; both go out, distance first.
         return b.For("jxl")->Arguments(a, "S", "D");
       },
       {"jxlsave", "S", "D", "--distance", "1.5", "--Q", "75"}},
      {"negative numbers pass unchanged",
       "Q effort",
       [](config::App& a) {
         // Values are not clamped or checked on the way through, so whatever the record holds
         // reaches the tool.
         a.HeifOption.Q = -5;
         a.HeifOption.Effort = 0;
       },
       [](Builders& b, const config::App& a) {
         return b.For("heif")->Arguments(a, "S", "D");
       },
       {"heifsave", "S", "D", "--Q", "-5", "--effort", "0"}},
      {"avif reads its own record",
       "Q compression encoder lossless",
       [](config::App& a) {
         // HEIF and AVIF both run heifsave, so values set in AvifOption alone prove which record
         // this builder reads. The help also names compression, yet no --compression is expected
         // for AVIF.
         a.AvifOption.Q = 55;
         a.AvifOption.Lossless = true;
         a.AvifOption.Encoder = "aom";
       },
       [](Builders& b, const config::App& a) {
         return b.For("avif")->Arguments(a, "S", "D.avif");
       },
       {"heifsave", "S", "D.avif", "--Q", "55", "--lossless", "--encoder",
        "aom"}},
      {"jp2 lossless",
       "lossless subsample-mode",
       [](config::App& a) { a.Jp2kOption.Lossless = true; },
       [](Builders& b, const config::App& a) {
         return b.For("jp2")->Arguments(a, "S", "D");
       },
       {"jp2ksave", "S", "D", "--lossless", "--subsample-mode", "off"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Builders keep the first help text they fetch, so each case needs its own tool and builders;
    // shared ones would answer later cases with an earlier help text.
    FakeVips fake;
    fake.SetHelp(c.help);
    // There is no n-pages line, so the GIF and WebP cases expect a plain S without the [n=-1]
    // suffix.
    fake.SetHeader("width: 10\n");
    SettingsFixture settings(fake.tool());
    settings.Update(c.change);
    RecordingContext ctx;
    libvips::ToolGate gate(std::make_shared<libvips::SpawnProcessRunner>(), 2);
    Builders builders(imagesave::Env{settings.config(), ctx, gate});
    EXPECT_EQ(c.build(builders, *settings.config().Settings()), c.expected);
  }
}

TEST_F(BuilderTest, OneBuilderForEachFormatTheEngineWrites) {
  // The pointers are compared, not the contents: jpeg and jpg share one builder and therefore one
  // cached help text, while avif and heif are two builders over the same operation.
  EXPECT_EQ(builders_.For("jpeg"), builders_.For("jpg"));
  EXPECT_NE(builders_.For("avif"), builders_.For("heif"));
  EXPECT_EQ(builders_.For("jp2")->format().save_operation, "jp2ksave");
  // Names are matched exactly, so "JPG" finds nothing. The result for an unknown name is null,
  // which a caller has to test before using it.
  for (std::string_view none : {"svg", "bmp", "pdf", "originType", "JPG", ""}) {
    EXPECT_EQ(builders_.For(none), nullptr) << none;
  }
}

TEST_F(BuilderTest, HelpQueriesAreCachedPerBuilder) {
  fake_.SetHelp("   Q - quality\n");
  EXPECT_EQ(builders_.For("avif")->CheckSaveArgs(), "   Q - quality\n");
  EXPECT_EQ(builders_.For("avif")->CheckSaveArgs(), "   Q - quality\n");
  EXPECT_EQ(builders_.For("heif")->CheckSaveArgs(), "   Q - quality\n");
  // Three calls led to two queries: one for AVIF, whose second call used the cache, and one for
  // HEIF.
  EXPECT_EQ(fake_.HelpQueries("heifsave"), 2u);

  // Once cached, a tool that stopped working does not matter.
  fake_.SetHelp("", 1);
  // The tool now exits with status 1. HEIF still has its text from before, while JPEG has not
  // asked yet, so its query fails, gives an empty text and logs the failure.
  EXPECT_EQ(builders_.For("heif")->CheckSaveArgs(), "   Q - quality\n");
  EXPECT_EQ(builders_.For("jpg")->CheckSaveArgs(), "");
  EXPECT_TRUE(ctx_.HasLog(shell::LogLevel::kInfo,
                          "【检查】jpegsave optional 参数失败"));
}

TEST_F(BuilderTest, EveryHelpQueryNamesItsOperation) {
  fake_.SetHelp("x");
  builders_.For("gif")->CheckSaveArgs();
  builders_.For("jpg")->CheckSaveArgs();
  builders_.For("png")->CheckSaveArgs();
  builders_.For("webp")->CheckSaveArgs();
  builders_.For("tiff")->CheckSaveArgs();
  builders_.For("avif")->CheckSaveArgs();
  builders_.For("heif")->CheckSaveArgs();
  builders_.For("jp2")->CheckSaveArgs();
  builders_.For("jxl")->CheckSaveArgs();
  std::vector<std::string> ops;
  // Entry 0 of a recorded call is the program name and entry 1 the operation. Comparing the whole
  // list also shows that a help check starts no other run.
  for (const auto& call : fake_.Calls()) ops.push_back(call.at(1));
  EXPECT_EQ(ops, (Args{"gifsave", "jpegsave", "pngsave", "webpsave", "tiffsave",
                       "heifsave", "heifsave", "jp2ksave", "jxlsave"}));
}

// A runner that answers help queries slowly and counts them.
class SlowHelpRunner : public libvips::ProcessRunner {
 public:
  libvips::RunResult Run(const std::string&, const Args& args,
                         const libvips::RunLimits&) override {
    // A help query passes the operation name as its sole argument, which tells it apart from a
    // save. The 50 ms pause keeps the query open long enough for the other workers to pile up
    // behind it.
    if (args.size() == 1) {
      ++help_runs;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      return {"Q\n", {}};
    }
    return {"", {}};
  }
  // Atomic because the gate has two slots, so two threads can be inside Run at once.
  std::atomic<int> help_runs = 0;
};

TEST(BuilderConcurrency, WaitingWorkersReuseTheTextFetchedMeanwhile) {
  SettingsFixture settings("/fake/vips");
  RecordingContext ctx;
  auto runner = std::make_shared<SlowHelpRunner>();
  // Two workers can hold slots and find the cache empty at the same time, hence up to two queries.
  // The other ten must look at the cache again once they get a slot, or the count would climb
  // towards 12.
  libvips::ToolGate gate(runner, 2);
  Builders builders(imagesave::Env{settings.config(), ctx, gate});

  std::vector<std::thread> workers;
  std::mutex mu;
  std::vector<Args> lists;
  for (int i = 0; i < 12; ++i) {
    workers.emplace_back([&] {
      Args args = builders.For("jpg")->Arguments(*settings.config().Settings(),
                                                 "S", "D");
      // The list is built before the lock is taken; holding it around Arguments would run the
      // workers one by one and hide the race under test.
      std::lock_guard lock(mu);
      lists.push_back(args);
    });
  }
  for (auto& w : workers) w.join();
  // At most one query per slot; every worker saw a whole text.
  EXPECT_LE(runner->help_runs.load(), 2);
  EXPECT_GE(runner->help_runs.load(), 1);
  for (const auto& args : lists) {
    // The help text names Q alone, so a partly read or empty text would show up as a list without
    // --Q 75.
    EXPECT_EQ(args, (Args{"jpegsave", "S", "D", "--Q", "75"}));
  }
}

}  // namespace
}  // namespace brevalo::testing
