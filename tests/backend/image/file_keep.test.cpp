// What an output keeps of its source: the metadata for each choice (read back
// with exiftool, an outside reader), the source's file times, and the size
// budget, on the built-in route and with the real vips tool.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "backend/codecs/meta/metadata.h"
#include "backend/image/file.h"
#include "image_test_util.h"
#include "support/modern_fixtures.h"
#include "support/picture_fixtures.h"

namespace brevalo::image {
namespace {

using testutil::Services;
namespace fs = std::filesystem;
using Json = nlohmann::json;
using testing::HeifCodec;

constexpr char kVips[] = "/usr/bin/vips";
constexpr char kExiftool[] = "/usr/bin/exiftool";

// The output of a command run through the shell.
std::string RunCommand(const std::string& command) {
  // When the command cannot be started the result is empty, and its exit status is dropped, so
  // callers must judge by the text alone.
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

// Precondition: s holds no single quote itself, since that would end the shell quoting early.
std::string Quote(const std::string& s) { return "'" + s + "'"; }

// exiftool's reading of each file, keyed by path: "Group:Tag" -> value,
// numbers as numbers (-n).
std::map<std::string, Json> ReadTags(const std::vector<std::string>& paths) {
  // One exiftool process reads all the paths. -G1 puts the specific group in front of each tag,
  // which the key tests below rely on, and -a keeps tags that occur more than once.
  std::string command = std::string(kExiftool) + " -j -G1 -a -n -q -q";
  for (const auto& p : paths) command += " " + Quote(p);
  // Parsing is told not to throw: unreadable output gives a discarded value, which is no array, so
  // the map comes back empty and the caller's lookup of its path fails.
  Json all = Json::parse(RunCommand(command + " 2>/dev/null"), nullptr, false);
  std::map<std::string, Json> out;
  if (!all.is_array()) return out;
  // SourceFile repeats the path as it was given on the command line, so callers can look results
  // up by the same string.
  for (const Json& one : all) out[one.value("SourceFile", "")] = one;
  return out;
}

// Tags that are metadata blocks (EXIF, XMP, IPTC), not the file's own
// structure or the colour profile.
bool IsMetadataKey(const std::string& key) {
  // A key without a colon, such as SourceFile, gives npos here, and substr then takes the whole
  // key as the group, which matches nothing below.
  const std::string group = key.substr(0, key.find(':'));
  static const std::set<std::string> kGroups = {
      "IFD0", "IFD1", "ExifIFD", "GPS", "InteropIFD", "IPTC", "Photoshop"};
  // XMP is matched by prefix because exiftool names a group for each namespace, such as XMP-dc or
  // XMP-photoshop.
  return kGroups.contains(group) || group.starts_with("XMP") ||
         group.starts_with("MakerNotes");
}

// Searches group and tag name alike, so a position is found wherever it is stored:
// GPS:GPSLatitude, XMP-exif:GPSLatitude, IPTC:City. A key counts as soon as one word occurs
// anywhere in it.
bool IsLocationKey(const std::string& key) {
  for (const char* word :
       {"GPS", "City", "Country", "Location", "Province", "Sub-location"}) {
    if (key.find(word) != std::string::npos) return true;
  }
  return false;
}

// Writes tags into a file with exiftool; false when exiftool fails.
bool Tag(const std::string& path, const std::string& args) {
  // args goes to the shell as it is, so callers quote values with spaces themselves; only the path
  // is quoted here. -overwrite_original stops exiftool from leaving a backup copy beside the file.
  return system((std::string(kExiftool) + " -q -q -overwrite_original " + args +
                 " " + Quote(path) + " >/dev/null 2>&1")
                    .c_str()) == 0;
}

// Ends with a space, like kXmp, because MakeSources joins these strings directly.
const std::string kCamera =
    "-Make=Acme -Model=X1 '-DateTimeOriginal=2020:01:02 03:04:05' "
    "-GPSLatitude=48.1 -GPSLatitudeRef=N -GPSLongitude=11.5 "
    "-GPSLongitudeRef=E -GPSAltitude=520 ";
// Three of these tags give a location and one, the creator, does not. "nolocation" therefore has
// to edit inside the XMP: dropping the block whole would lose the creator, which CheckKept asks
// for.
const std::string kXmp =
    "-XMP-dc:Creator=Ann '-XMP-exif:GPSLatitude=48,6.0N' "
    "-XMP-photoshop:City=Munich -XMP-iptcCore:Location=Marienplatz ";

struct Source {
  std::string name;  // file name under src/
  std::string type;
  bool has_xmp;
  bool has_profile;
  bool turned;  // stored sideways with orientation 6 (48x32 stored)
};

// Makes the sources with the real encoders and exiftool; returns false when
// a step fails.
bool MakeSources(Services& s, const std::vector<Source>& sources) {
  for (const Source& src : sources) {
    // The turned source is stored 48 by 32, so that upright it is 32 by 48 and a missed turn shows
    // in the dimensions. The others are square.
    Picture pic = testutil::Photo(src.turned ? 48 : 40, src.turned ? 32 : 40);
    if (src.has_profile) pic.icc_profile = testing::MakeIccProfile("RGB ");
    Result<std::string> bytes =
        src.type == "jpg"   ? basic::jpeg::EncodeJPEG(pic, 90)
        : src.type == "png" ? basic::png::EncodePNG(pic, 100)
                            : basic::webp::EncodeWebp(pic, 90, false);
    if (!bytes) return false;
    const std::string path = s.Source(src.name, *bytes);
    std::string args = kCamera + (src.has_xmp ? kXmp : "");
    if (src.type == "jpg") args += "-IPTC:City=Munich -IPTC:Keywords=trip ";
    // Replaces args rather than adding to it, so the turned source gets no IPTC tags. The second
    // Make overrides the Acme of kCamera, and the # makes exiftool take 6 as the raw orientation
    // value.
    if (src.turned) args = kCamera + "-Make=Phone -Orientation#=6 ";
    if (!Tag(path, args)) return false;
    if (src.name == "camera.jpg") {
      // An EXIF thumbnail, which would show the old pixels.
      const std::string thumb = s.dir.Write(
          "thumb.jpg", *basic::jpeg::EncodeJPEG(testutil::Photo(8, 8), 50));
      // "<=" makes exiftool read the tag's value from the file. The single quotes keep the shell
      // from taking the < as a redirection.
      if (!Tag(path, "'-ThumbnailImage<=" + thumb + "'")) return false;
    }
  }
  return true;
}

// The order and names matter: the engine test takes the first entry as its camera source, and
// MakeSources adds the thumbnail by the name "camera.jpg".
const std::vector<Source> kSources = {
    {"camera.jpg", "jpg", true, true, false},
    {"exif.png", "png", false, false, false},
    {"chunks.webp", "webp", true, false, false},
    {"phone.jpg", "jpg", false, false, true},
};

// A File as intake makes it of the source at path, which is already there.
File Intake(Services& s, const std::string& path, const std::string& type) {
  File f;
  f.Source = path;
  f.Name = fs::path(path).stem().string();
  f.Ext = f.Type = type;
  f.ID = f.Name + "-id";
  // The File borrows the context and the engine from s, so it must not be used after s is gone.
  f.context = &s.ctx;
  f.engine = s.libvips.get();
  // EXPECT, not ASSERT: a fatal assertion returns without a value, which does not compile in a
  // function that returns a File.
  EXPECT_TRUE(f.TakeIn());
  return f;
}

File Taken(Services& s, const std::string& name, const std::string& type) {
  return Intake(s, s.src_dir + "/" + name, type);
}

// Checks one output against what its choice keeps.
// `whole`: the main output, whose size follows the source's.
void CheckKept(const Json& tags, const Source& src, const std::string& choice,
               bool engine, bool whole = true) {
  std::vector<std::string> metadata, location;
  for (const auto& [key, value] : tags.items()) {
    if (IsMetadataKey(key)) metadata.push_back(key);
    if (IsLocationKey(key)) location.push_back(key + "=" + value.dump());
  }
  // The colour profile stays whatever the choice.
  if (src.has_profile) {
    // Checked before the early return for "none", so the profile is required under each of the
    // three choices.
    EXPECT_TRUE(tags.contains("ICC-header:ProfileClass"))
        << "the colour profile is gone";
  }
  if (choice == "none") {
    EXPECT_TRUE(metadata.empty()) << "kept: " << Json(metadata).dump();
    return;
  }
  // Missing tags fall back to an empty string and fail the comparison with a readable message.
  // That the camera tags are still there shows that "nolocation" did not just drop everything.
  EXPECT_EQ(tags.value("IFD0:Make", ""), src.turned ? "Phone" : "Acme");
  EXPECT_EQ(tags.value("ExifIFD:DateTimeOriginal", ""), "2020:01:02 03:04:05");
  if (src.has_xmp) {
    EXPECT_EQ(tags.value("XMP-dc:Creator", ""), "Ann");
  }
  // The pixels have been turned upright by now. A tag still at 6 would make a viewer turn them a
  // second time, so it must be 1 or absent.
  if (tags.contains("IFD0:Orientation") && src.type == "jpg") {
    EXPECT_EQ(tags["IFD0:Orientation"], 1);
  }
  if (!engine) {
    EXPECT_FALSE(tags.contains("IFD1:ThumbnailImage")) << "thumbnail kept";
  }
  // "none" has returned above, so the other branch is "all", where the location must have survived
  // in the EXIF and, if the source had it, in the XMP.
  if (choice == "nolocation") {
    EXPECT_TRUE(location.empty()) << "location kept: " << Json(location).dump();
  } else {
    EXPECT_TRUE(tags.contains("GPS:GPSLatitude")) << "GPS dropped";
    if (src.has_xmp) {
      EXPECT_EQ(tags.value("XMP-photoshop:City", ""), "Munich");
    }
  }
  if (src.turned && whole) {  // upright pixels: 32 wide, 48 tall
    EXPECT_EQ(tags.value("Composite:ImageSize", ""), "32 48");
  }
}

// gtest builds a new fixture for each test, so every test gets its own sources and settings. A
// failed ASSERT in SetUp keeps the test body from running.
class KeepTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(access(kExiftool, X_OK), 0)
        << "exiftool is missing (libimage-exiftool-perl)";
    ASSERT_TRUE(MakeSources(s, kSources));
  }
  Services s;
};

TEST_F(KeepTest, BuiltInRouteKeepsWhatEachChoiceKeeps) {
  // Four sources, three targets and three choices make 36 writes with two outputs each. The 72
  // files are noted here and read by a single exiftool run at the end, instead of starting the
  // tool for each.
  std::vector<std::tuple<Source, std::string, std::string, std::string>> runs;
  for (const Source& src : kSources) {
    for (const std::string target : {"jpg", "png", "webp"}) {
      for (const std::string choice : {"none", "nolocation", "all"}) {
        s.Change([&](config::App& app) {
          app.Target = target;
          app.Metadata = choice;
          // The suffix keeps the outputs of the three choices apart; without it each would take
          // the name of the one before, and the late reading would see only the last.
          app.Suffix = "-" + choice;
          // A height of 0 leaves it to follow from the width, and the variant's name carries the
          // resulting size: the upright 32 by 48 source becomes 20x30, a square one 20x20.
          app.Sizes = {testutil::SizeEntry(20, 0, config::kFit)};
        });
        File f = Taken(s, src.name, src.type);
        ASSERT_TRUE(f.Write(*s.config->Settings()));
        const std::string stem = fs::path(src.name).stem().string();
        runs.emplace_back(src, target, choice, f.ConvertedFile);
        // The variant follows the same setting (checked with the main).
        runs.emplace_back(src, target, choice,
                          s.out_dir + "/" + stem + "-20x" +
                              (src.turned ? "30" : "20") + "-" + choice + "." +
                              target);
      }
    }
  }
  std::vector<std::string> paths;
  for (const auto& run : runs) paths.push_back(std::get<3>(run));
  auto tags = ReadTags(paths);
  for (const auto& [src, target, choice, path] : runs) {
    SCOPED_TRACE(path);
    ASSERT_TRUE(tags.contains(path)) << "exiftool did not read it";
    // Only variants have "-20x" in their names. For them whole is false, since their size is not
    // the source's 32 by 48.
    CheckKept(tags[path], src, choice, false,
              path.find("-20x") == std::string::npos);
  }
}

TEST_F(KeepTest, EngineRouteKeepsWhatEachChoiceKeeps) {
  ASSERT_EQ(access(kVips, X_OK), 0) << "vips is missing";
  std::vector<std::tuple<std::string, std::string>> runs;
  const Source& camera = kSources[0];
  // "none" leaves the engine's save as its format record asks (its
  // arguments are pinned by the driver's tests); the other two keep.
  for (const std::string target : {"jpg", "png", "webp"}) {
    for (const std::string choice : {"nolocation", "all"}) {
      s.Change([&](config::App& app) {
        // Called first, so that nothing it fills in can replace the fields assigned after it.
        config::SetDefaultFormatOptions(app);
        app.LibvipsCmdPath = kVips;
        app.Target = target;
        app.Metadata = choice;
        app.Suffix = "-" + choice;
        app.Sizes = {testutil::SizeEntry(20, 20, config::kFill)};
      });
      File f = Taken(s, camera.name, camera.type);
      auto temp =
          s.libvips->CreateTempFile(testing::TempDir::Read(f.Source), "jpg");
      ASSERT_TRUE(temp);
      // On this route the test has to supply the temporary copy itself, as Intake leaves TempCopy
      // empty.
      f.TempCopy = *temp;
      // The result is held back until the temporary file is removed: asserting on it directly
      // would leave the file behind when a write fails.
      Status written = f.Write(*s.config->Settings());
      unlink(temp->c_str());
      ASSERT_TRUE(written) << target << " " << choice << ": "
                           << written.error().text();
      runs.emplace_back(choice, f.ConvertedFile);
      runs.emplace_back(choice,
                        s.out_dir + "/camera-20x20-" + choice + "." + target);
    }
  }
  std::vector<std::string> paths;
  for (const auto& run : runs) paths.push_back(std::get<1>(run));
  auto tags = ReadTags(paths);
  for (const auto& [choice, path] : runs) {
    SCOPED_TRACE(path);
    ASSERT_TRUE(tags.contains(path)) << "exiftool did not read it";
    // Passing true for the engine skips the thumbnail check, which is held against the built-in
    // route only.
    CheckKept(tags[path], camera, choice, true);
  }
}

TEST_F(KeepTest, KeptSourceLosesOnlyItsLocation) {
  // An output larger than its source gives way to the source's own bytes;
  // "nolocation" still takes the location out of that copy.
  for (const std::string choice : {"none", "nolocation"}) {
    SCOPED_TRACE(choice);
    s.Change([&](config::App& app) {
      app.Target = "jpg";
      // The source was encoded at quality 90, so encoding it again at 100 gives a larger file,
      // which is what makes Write fall back to the source.
      app.Quality = 100;
      app.Metadata = choice;
    });
    File f = Taken(s, "phone.jpg", "jpg");
    ASSERT_TRUE(f.Write(*s.config->Settings()));
    ASSERT_TRUE(f.Restored);
    const std::string out = s.out_dir + "/phone.jpg";
    // auto takes a copy of the entry; a reference would dangle, because the map is a temporary
    // that ends with this statement.
    auto tags = ReadTags({out})[out];
    // These are the source's own pixels, still stored sideways, so the orientation of 6 has to
    // stay with them.
    EXPECT_EQ(tags.value("IFD0:Orientation", 0), 6);  // untouched
    EXPECT_EQ(tags.value("IFD0:Make", ""), "Phone");
    // The reverse of what one might expect: under "none" the GPS tags are present, because the
    // source is handed back byte for byte, while "nolocation" removes them from the copy.
    EXPECT_EQ(tags.contains("GPS:GPSLatitude"), choice == "none");
    if (choice == "none") {
      EXPECT_EQ(testing::TempDir::Read(out),
                testing::TempDir::Read(s.src_dir + "/phone.jpg"));
    }
  }
}

TEST_F(KeepTest, SourceWhoseLocationCannotBeRemovedIsNotKeptInstead) {
  // An AVIF's location cannot be taken out of it as it is: a larger
  // output stays rather than the source with its GPS.
  const std::string path = s.Source(
      "far.avif", testing::MakeHeif(testutil::Photo(40, 40), HeifCodec::kAv1));
  ASSERT_TRUE(Tag(path, kCamera));
  for (const std::string choice : {"nolocation", "all"}) {
    SCOPED_TRACE(choice);
    s.Change([&](config::App& app) {
      app.Target = "avif";
      app.Lossless = true;  // larger than the lossy source
      app.Metadata = choice;
    });
    File f = Taken(s, "far.avif", "avif");
    ASSERT_TRUE(f.Write(*s.config->Settings()));
    // Under "all" the smaller source replaces the output, GPS included. Under "nolocation" leaving
    // out the location outranks saving bytes, so the larger lossless output stands and still has
    // its camera model.
    EXPECT_EQ(f.Restored, choice == "all");
    const std::string out = s.out_dir + "/far.avif";
    auto tags = ReadTags({out})[out];
    EXPECT_EQ(tags.value("IFD0:Model", ""), "X1");
    EXPECT_EQ(tags.contains("GPS:GPSLatitude"), choice == "all");
  }
}

// Modification time of a file, whole seconds.
int64_t MTime(const std::string& path) {
  struct stat st {};
  // -1 fails both comparisons made with this value, so a missing output cannot pass as one with
  // the right time.
  if (::stat(path.c_str(), &st) != 0) return -1;
  return st.st_mtim.tv_sec;
}

TEST(KeepDates, OutputsGetTheSourceTimesOnBothRoutes) {
  ASSERT_EQ(access(kVips, X_OK), 0) << "vips is missing";
  constexpr int64_t kThen = 981173106;  // 2001-02-03
  struct Case {
    const char* route;
    bool engine, overwrite, keep;
  };
  const Case cases[] = {
      {"built-in", false, false, true},
      {"built-in overwrite", false, true, true},
      {"engine", true, false, true},
      {"engine overwrite", true, true, true},
      {"built-in, not asked", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.route);
    // New for each case, so that neither settings nor outputs carry over from one route to the
    // next.
    Services s;
    const std::string bytes = testutil::Jpeg(64, 48, 98);
    const std::string path = s.Source("d.jpg", bytes);
    const struct timespec times[2] = {{kThen, 0}, {kThen, 0}};
    // Must come after the source is written, which sets its time to now, and before Intake, so
    // that the old time is in place from the first look at the file. Only the second entry, the
    // modification time, is checked later.
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    s.Change([&](config::App& app) {
      app.Target = "webp";
      app.KeepDates = c.keep;
      app.OverwriteTarget = c.overwrite;
      app.Sizes = {testutil::SizeEntry(32, 0, config::kFit)};
      if (c.engine) app.LibvipsCmdPath = kVips;
    });
    File f = Intake(s, path, "jpg");
    if (c.engine) {
      auto temp = s.libvips->CreateTempFile(bytes, "jpg");
      ASSERT_TRUE(temp);
      f.TempCopy = *temp;
    }
    ASSERT_TRUE(f.Write(*s.config->Settings()));
    if (!f.TempCopy.empty()) unlink(f.TempCopy.c_str());
    EXPECT_EQ(f.DatesFailure, "");
    const std::string dir = c.overwrite ? s.src_dir : s.out_dir;
    // The routes name a variant differently: the engine's name has the size as asked, 32x0, while
    // the built-in one has the size reached, 32x24 from 64 by 48.
    const std::string variant =
        dir + (c.engine ? "/d-32x0.webp" : "/d-32x24.webp");
    for (const std::string& out : {f.ConvertedFile, variant}) {
      SCOPED_TRACE(out);
      if (c.keep) {
        EXPECT_EQ(MTime(out), kThen);
      } else {
        // The source's time lies years back, so an hour of margin is enough to tell a newly
        // written file from one that was given the old time.
        EXPECT_GT(MTime(out), kThen + 3600);
      }
    }
  }
}

TEST(SizeBudget, OutputsComeUnderTheBudgetOrAreReported) {
  struct Case {
    std::string target;
    double budget_share;  // of the output at the chosen quality
    bool over;
  };
  const Case cases[] = {
      {"jpg", 0.5, false},  {"webp", 0.5, false},
      {"avif", 0.5, false}, {"jpg", 0, true},  // 200 bytes: beyond any quality
      {"webp", 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target + (c.over ? " impossible" : " half"));
    Services s;
    const std::string bytes = testutil::Jpeg(160, 120, 100);
    const std::string path = s.Source("b.jpg", bytes);
    s.Change([&](config::App& app) {
      app.Target = c.target;
      app.Quality = 90;
      app.Sizes = {testutil::SizeEntry(120, 0, config::kFit)};
    });
    // The first write has no budget and only measures what the chosen quality costs; the budget is
    // a share of that. With 6000 bytes, a share of 0.5 gives 3000, and the second output must then
    // be over 1000 and at most 3000 bytes. Rows marked over ignore the share and use 200.
    File plain = Intake(s, path, "jpg");
    ASSERT_TRUE(plain.Write(*s.config->Settings()));
    const int64_t unbudgeted = *plain.GetConvertedSize();
    const int64_t budget =
        c.over ? 200 : int64_t(double(unbudgeted) * c.budget_share);
    s.Change([&](config::App& app) {
      app.MaxBytes = budget;
      // Keeps the second output from taking the name of the first.
      app.Suffix = "-b";
    });
    File f = Intake(s, path, "jpg");
    ASSERT_TRUE(f.Write(*s.config->Settings()));
    EXPECT_EQ(f.OverBudget, c.over);
    const int64_t size = *f.GetConvertedSize();
    const std::string variant = s.out_dir + "/b-120x90-b." + c.target;
    // file_size throws when there is no such file, so the variant has to exist even in the rows
    // where the budget cannot be met.
    const int64_t variant_size = int64_t(fs::file_size(variant));
    if (c.over) {
      // Nothing is lost: the smallest output is there and decodes.
      EXPECT_LT(size, unbudgeted / 2);
      EXPECT_GT(size, budget);
    } else {
      EXPECT_LE(size, budget);
      EXPECT_GT(size, budget / 3) << "far below the budget: search too coarse";
      EXPECT_LE(variant_size, budget);
    }
    EXPECT_EQ(testing::TempDir::Read(path), bytes);  // the source is untouched
  }
}

TEST(SizeBudget, RunReportsAnOverBudgetFile) {
  Services s;
  const std::string bytes = testutil::Jpeg(160, 120, 100);
  s.Change([&](config::App& app) {
    app.Target = "webp";
    app.MaxBytes = 100;
  });
  const std::string path = s.Source("r.jpg", bytes);
  ASSERT_TRUE(
      s.manager->HandleFile(testutil::Describe(path, "r-id", "r", "jpg")));
  s.manager->Convert();
  // Read straight after Convert, so the test relies on the event having been sent by the time
  // Convert returns.
  auto events = s.ctx.events("conversion:complete");
  ASSERT_EQ(events.size(), 1u);
  // The default of false makes a missing key fail as well. Going over the budget is a remark on a
  // finished conversion: the output below must still exist.
  EXPECT_EQ(events[0].data.value("overBudget", false), true);
  EXPECT_TRUE(fs::exists(s.out_dir + "/r.webp"));
}

// APP1 segments with a damaged block, put in front of a clean JPEG.
std::string WithApp1(const std::string& jpeg, const std::string& payload) {
  std::string seg = "\xff\xe1";
  // The length counts its own two bytes but not the marker, and is stored high byte first: a
  // payload of 14 bytes gives 16, written as 00 10. It has to fit 16 bits, so a payload may have
  // at most 65533 bytes.
  const size_t len = payload.size() + 2;
  seg += char(len >> 8);
  seg += char(len & 0xff);
  // The first two bytes are the start-of-image marker, which has to stay in front; the new segment
  // follows it directly.
  return jpeg.substr(0, 2) + seg + payload + jpeg.substr(2);
}

std::string Tiff(std::initializer_list<uint8_t> bytes) {
  // The explicit length keeps the two NUL bytes of the prefix, which a plain C string would lose.
  // The 29 of the XMP case below likewise counts the NUL that ends its name.
  std::string s("Exif\0\0", 6);
  for (uint8_t b : bytes) s += char(b);
  return s;
}

// The picture itself is sound in each case, so damaged metadata must not cost the user the
// conversion. At the end grep counts the lines of exiftool's validation that mention an error, and
// it prints 0 when there are none.
TEST(DamagedMetadata, OutputIsWrittenWithoutTheDamagedBlock) {
  const std::string clean = testutil::Jpeg(40, 30);
  struct Case {
    const char* name;
    std::string payload;
  };
  const Case cases[] = {
      {"offset past the end", Tiff({'I', 'I', 42, 0, 0, 0, 0, 0xf0})},
      {"directory pointing back at itself",
       Tiff({'I',  'I',  42, 0, 8, 0, 0, 0, 1, 0,        // one entry:
             0x69, 0x87, 4,  0, 1, 0, 0, 0, 8, 0, 0, 0,  // Exif IFD -> IFD0
             8,    0,    0,  0})},                       // next IFD: IFD0
      {"count that overflows",
       Tiff({'I',  'I',  42, 0, 8,    0,    0,    0,    1, 0,  // one entry:
             0x0f, 0x01, 2,  0, 0xff, 0xff, 0xff, 0xff, 8, 0,
             0,    0,    0,  0, 0,    0})},
      {"truncated block", Tiff({'M', 'M', 0, 42, 0, 0, 0, 8, 0, 9, 1})},
      {"text that is not XML",
       std::string("http://ns.adobe.com/xap/1.0/\0", 29) +
           "<x:xmpmeta><rdf:RDF><unclosed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::string target : {"jpg", "png", "webp"}) {
      SCOPED_TRACE(target);
      // A new Services for each run, so the warnings counted below belong to this one conversion.
      Services s;
      const std::string bytes = WithApp1(clean, c.payload);
      s.Change([&](config::App& app) {
        app.Target = target;
        app.Metadata = "all";
      });
      File f = Intake(s, s.Source("x.jpg", bytes), "jpg");
      ASSERT_TRUE(f.Write(*s.config->Settings()));
      const std::string out = testing::TempDir::Read(f.ConvertedFile);
      EXPECT_FALSE(out.empty());
      int warnings = 0;
      for (const auto& line : s.ctx.logs()) {
        if (line.message.starts_with("metadata of x:")) ++warnings;
      }
      // At most one warning for a source, even though its main output may touch the damaged block
      // more than once; none at all is accepted too.
      EXPECT_LE(warnings, 1);
      // Whatever was kept reads back as sound metadata.
      EXPECT_EQ(
          RunCommand(std::string(kExiftool) + " -q -q -validate -warning -a " +
                     Quote(f.ConvertedFile) + " 2>&1 | grep -ci 'error'"),
          "0\n");
    }
  }
}

}  // namespace
}  // namespace brevalo::image
