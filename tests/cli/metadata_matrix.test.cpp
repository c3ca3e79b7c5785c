// What a photo keeps through brevalo-cli: every source format a phone, a
// camera or another program gives (rotated by EXIF or by the HEIF container)
// into every target, with each metadata choice, with and without the
// source's file dates, on the built-in route and with the real vips tool.
// Every output is read back by outside readers (exiftool and vipsheader,
// one call each over all outputs) and decoded.

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "backend/codecs/jpeg/jpeg.h"
#include "backend/codecs/jxl/jxl.h"
#include "backend/codecs/png/png.h"
#include "backend/codecs/webp/webp.h"
#include "backend/formats/registry.h"
#include "backend/image/image_test_util.h"
#include "cli/cli_process.h"
#include "support/modern_fixtures.h"
#include "support/picture_fixtures.h"
#include "support/temp_dir.h"

namespace brevalo::cli_test {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using image::Picture;
using testing::HeifCodec;
using testing::TempDir;

constexpr char kVips[] = "/usr/bin/vips";
constexpr char kExiftool[] = "/usr/bin/exiftool";
constexpr int64_t kThen = 981173106;  // 2001-02-03, the sources' file times
// The picture as a person sees it: portrait, so a sideways output shows.
constexpr int kWidth = 32;
constexpr int kHeight = 48;

struct Source {
  std::string file;
  bool rotated;  // stored sideways, with orientation 6 (EXIF or container)
  bool iptc;     // carries IPTC datasets (the formats exiftool puts them in)
};

const std::vector<Source> kSources = {
    {"camera.jpg", true, true},
    {"shot.png", false, false},
    {"shot.webp", false, false},
    {"phone-irot.heic", true, false},  // rotation box and EXIF 6
    {"phone-exif.heic", true, false},  // EXIF orientation 6 alone
    {"shot.avif", false, false},
    {"shot.jxl", false, false},
    {"scan.tiff", false, true},
};

struct Target {
  std::string name;
  bool exif, xmp, iptc, profile;  // what its outputs hold
  std::string label;
  // The profile is the codestream's colour encoding, which exiftool does
  // not show: the decoder gives it back.
  bool encoded_profile = false;
};

const Target kJpg{"jpg", true, true, true, true, "JPEG"};
const Target kPng{"png", true, true, false, true, "PNG"};
const Target kWebp{"webp", true, true, false, true, "WebP"};
const Target kAvif{"avif", true, true, false, true, "AVIF"};
const Target kTiff{"tiff", true, true, true, true, "TIFF"};
const Target kGif{"gif", false, false, false, false, "GIF"};
const Target kHeif{"heif", true, true, false, true, "HEIF"};
// The built-in writers keep the colour of JPEG 2000 and JPEG XL, which hold
// no metadata blocks as this program writes them.
const Target kJp2{"jp2", false, false, false, true, "JP2K"};
const Target kJxl{"jxl", false, false, false, false, "JXL", true};

const std::vector<std::string> kChoices = {"none", "nolocation", "all"};

const std::string kTags =
    "-Make=Acme -Model=X1 '-DateTimeOriginal=2020:01:02 03:04:05' "
    "-GPSLatitude=48.1 -GPSLatitudeRef=N -GPSLongitude=11.5 "
    "-GPSLongitudeRef=E -XMP-dc:Creator=Ann -XMP-photoshop:City=Munich ";
const std::string kIptc = "-IPTC:Keywords=trip -IPTC:City=Munich ";

std::string Quote(const std::string& s) { return "'" + s + "'"; }

std::string Run(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

// Makes every source in `dir` with the real encoders, tags them with one
// exiftool call and gives them old file times; the step that failed, or "".
std::string MakeSources(const TempDir& dir) {
  Picture upright = image::testutil::Photo(kWidth, kHeight);
  // A real profile (Display P3, as libjxl writes it): libpng refuses made-up
  // ones.
  auto p3 = basic::jxl::DecodeJXL(testing::MakeJxl(upright, 1, true));
  if (!p3 || p3->icc_profile.empty()) return "no colour profile";
  upright.icc_profile = p3->icc_profile;
  Picture sideways = testing::StoredFor(upright, 6);
  sideways.icc_profile = upright.icc_profile;
  auto put = [&](const std::string& name, const Result<std::string>& bytes) {
    return bytes && !bytes->empty() && !dir.Write(name, *bytes).empty();
  };
  if (!put("camera.jpg", basic::jpeg::EncodeJPEG(sideways, 92)) ||
      !put("shot.png", basic::png::EncodePNG(upright, 100)) ||
      !put("shot.webp", basic::webp::EncodeWebp(upright, 92, false)) ||
      !put("phone-irot.heic",
           testing::MakeHeif(sideways, HeifCodec::kHevc, 6)) ||
      !put("phone-exif.heic", testing::MakeHeif(sideways, HeifCodec::kHevc)) ||
      !put("shot.avif", testing::MakeHeif(upright, HeifCodec::kAv1)) ||
      !put("shot.jxl", testing::MakeJxl(upright, 1, /*p3=*/true))) {
    return "encoding";
  }
  // TIFF as another program writes it.
  const std::string png = dir.file("shot.png");
  if (system((std::string(kVips) + " copy " + Quote(png) + " " +
              Quote(dir.file("scan.tiff")) + " >/dev/null 2>&1")
                 .c_str()) != 0) {
    return "vips copy";
  }
  // One exiftool process for all four sets of tags (the JPEG XL codestream
  // is wrapped in its container for them).
  auto at = [&](const std::string& name) { return Quote(dir.file(name)); };
  std::string command =
      std::string(kExiftool) + " " + kTags + "-Orientation#=6 " + kIptc +
      at("camera.jpg") + " -execute " + kTags + "-Orientation#=6 " +
      at("phone-irot.heic") + " " + at("phone-exif.heic") + " -execute " +
      kTags + kIptc + at("scan.tiff") + " -execute " + kTags + at("shot.png") +
      " " + at("shot.webp") + " " + at("shot.avif") + " " + at("shot.jxl") +
      " -common_args -q -q -m -overwrite_original 2>&1";
  if (std::string said = Run(command); !said.empty()) return said;
  const struct timespec times[2] = {{kThen, 0}, {kThen, 0}};
  for (const Source& s : kSources) {
    if (utimensat(AT_FDCWD, dir.file(s.file).c_str(), times, 0) != 0) {
      return "file times";
    }
  }
  return "";
}

// One conversion of one source, and what it should keep.
struct Case {
  Source source;
  Target target;
  std::string choice;
  bool keep_dates;
  bool engine;
  std::string output;    // from the CLI's JSON line
  int64_t after = 0;     // its reported size
  std::string not_kept;  // its "metadataNotKept"
  int64_t source_size = 0;
};

std::string Describe(const Case& c) {
  return c.source.file + " -> " + c.target.name + " " + c.choice +
         (c.keep_dates ? " keep-dates" : "") + (c.engine ? " engine" : "");
}

// exiftool's reading of each file, keyed by path: "Group:Tag" -> value,
// numbers as numbers (-n).
std::map<std::string, Json> ReadTags(const std::vector<std::string>& paths) {
  std::string command = std::string(kExiftool) + " -j -G1 -a -n -q -q";
  for (const auto& p : paths) command += " " + Quote(p);
  Json all = Json::parse(Run(command + " 2>/dev/null"), nullptr, false);
  std::map<std::string, Json> out;
  if (!all.is_array()) return out;
  for (const Json& one : all) out[one.value("SourceFile", "")] = one;
  return out;
}

// vipsheader's "PATH: WxH ..." line of each file it reads, by path.
std::map<std::string, std::string> ReadHeaders(
    const std::vector<std::string>& paths) {
  std::string command = std::string(kVips) + "header";
  for (const auto& p : paths) command += " " + Quote(p);
  std::map<std::string, std::string> out;
  std::istringstream lines(Run(command + " 2>/dev/null"));
  for (std::string line; std::getline(lines, line);) {
    const size_t colon = line.find(": ");
    if (colon == std::string::npos) continue;
    std::istringstream rest(line.substr(colon + 2));
    std::string size;
    rest >> size;
    out[line.substr(0, colon)] = size;
  }
  return out;
}

// The tags the sources were given (besides the orientation).
bool IsSourceTag(const std::string& key) {
  static const std::set<std::string> kGiven = {"IFD0:Make", "IFD0:Model",
                                               "ExifIFD:DateTimeOriginal"};
  return kGiven.contains(key) || key.starts_with("GPS:") ||
         key.starts_with("XMP-") || key.starts_with("IPTC:");
}

bool IsLocationKey(const std::string& key) {
  return !key.starts_with("Composite:") &&
         (key.find("GPS") != std::string::npos ||
          key.find("City") != std::string::npos ||
          key.find("Location") != std::string::npos);
}

// Whether the output decodes: with the registry's built-in codec of its
// bytes where there is one, else by vipsheader having read it.
bool Decodes(const std::string& path, bool header_read) {
  const std::string bytes = TempDir::Read(path);
  const formats::Format* format = formats::ByContent(bytes);
  if (format == nullptr) return header_read;
  return format->codec->decode(bytes).has_value();
}

// The CLI over all sources for one target, choice and dates setting; fills
// one Case per source from its JSON lines.
void Convert(const TempDir& dir, const Target& target,
             const std::string& choice, bool keep_dates, bool engine,
             std::vector<Case>& cases) {
  const std::string out =
      dir.file(fmt::format("out/{}-{}-{}{}", engine ? "engine" : "builtin",
                           target.name, choice, keep_dates ? "-dates" : ""));
  std::vector<std::string> args = {"--json",    "--no-stats", "-f",
                                   target.name, "--metadata", choice,
                                   "-o",        out};
  if (keep_dates) args.push_back("--keep-dates");
  if (engine) {
    args.push_back("--vips");
    args.push_back(kVips);
  }
  for (const Source& s : kSources) args.push_back(dir.file(s.file));
  Outcome run = Spawn(dir.file("home"), args);
  ASSERT_EQ(run.status, 0) << run.err;
  std::map<std::string, Json> lines;
  for (const Json& line : JsonLines(run.out)) {
    lines[line.value("path", "")] = line;
  }
  for (const Source& s : kSources) {
    Case c{s, target, choice, keep_dates, engine, "", 0, "", 0};
    const Json& line = lines[dir.file(s.file)];
    SCOPED_TRACE(Describe(c));
    ASSERT_EQ(line.value("status", ""), "ok") << line.dump();
    c.output = line.value("output", "");
    c.after = line.value("after", int64_t{0});
    c.not_kept = line.value("metadataNotKept", "");
    c.source_size = line.value("before", int64_t{0});
    cases.push_back(std::move(c));
  }
}

int64_t MTime(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return -1;
  return st.st_mtim.tv_sec;
}

// The note the CLI line carries for a case ("" for none).
std::string ExpectedNote(const Case& c) {
  const Target& t = c.target;
  if (c.choice == "none") return "";
  if (!t.exif && !t.xmp && !t.iptc) return t.label + " holds none";
  if (c.source.iptc && !t.iptc) return t.label + " holds no IPTC";
  return "";
}

void Check(const Case& c, const Json& tags, const std::string& header) {
  SCOPED_TRACE(Describe(c) + ": " + c.output);
  ASSERT_FALSE(tags.is_null()) << "exiftool did not read it";
  // Decodes, at the size reported, and upright: the stored size turned by
  // the orientation it carries is the picture as a person sees it.
  EXPECT_TRUE(Decodes(c.output, !header.empty()));
  const int64_t written = int64_t(fs::file_size(c.output));
  if (c.after != written) {
    // An output larger than its source gives way to the source's own bytes
    // (less any location), reported at the source's size.
    EXPECT_EQ(fs::path(c.output).extension(),
              fs::path(c.source.file).extension());
    EXPECT_EQ(c.after, c.source_size);
  }
  std::istringstream size(tags.value("Composite:ImageSize", ""));
  int width = 0, height = 0;
  size >> width >> height;
  EXPECT_EQ(header, fmt::format("{}x{}", width, height)) << "readers differ";
  const int orientation = tags.value("IFD0:Orientation", 1);
  if (orientation >= 5) std::swap(width, height);
  EXPECT_EQ(fmt::format("{}x{}", width, height),
            fmt::format("{}x{}", kWidth, kHeight))
      << "not upright (orientation " << orientation << ")";

  const bool keeps = c.choice != "none";
  EXPECT_EQ(tags.contains("ICC-header:ProfileClass"), c.target.profile)
      << "colour profile";
  if (c.target.encoded_profile) {
    auto decoded =
        formats::ByName(c.target.name)->codec->decode(TempDir::Read(c.output));
    ASSERT_TRUE(decoded) << decoded.error().text();
    EXPECT_FALSE(decoded->icc_profile.empty()) << "colour encoding";
  }
  EXPECT_EQ(tags.contains("ExifIFD:DateTimeOriginal"), keeps && c.target.exif)
      << "date taken";
  EXPECT_EQ(tags.value("IFD0:Model", ""), keeps && c.target.exif ? "X1" : "")
      << "camera";
  EXPECT_EQ(tags.value("XMP-dc:Creator", ""),
            keeps && c.target.xmp ? "Ann" : "")
      << "XMP";
  EXPECT_EQ(tags.value("IPTC:Keywords", ""),
            keeps && c.source.iptc && c.target.iptc ? "trip" : "")
      << "IPTC";
  const bool located = keeps && c.choice == "all";
  EXPECT_EQ(tags.contains("GPS:GPSLatitude"), located && c.target.exif)
      << "GPS";
  EXPECT_EQ(tags.value("XMP-photoshop:City", ""),
            located && c.target.xmp ? "Munich" : "")
      << "XMP place";
  std::vector<std::string> unexpected;
  for (const auto& [key, value] : tags.items()) {
    if (c.choice == "all") continue;
    // The tool writes a few technical EXIF tags of its own.
    if (c.choice == "none" ? IsSourceTag(key) : IsLocationKey(key)) {
      unexpected.push_back(key + "=" + value.dump());
    }
  }
  EXPECT_THAT(unexpected, ::testing::IsEmpty()) << "kept against the choice";
  // No packet that describes a container instead of the picture.
  for (const auto& [key, value] : tags.items()) {
    EXPECT_FALSE(key.starts_with("XMP-video")) << key << "=" << value.dump();
  }
  EXPECT_EQ(c.not_kept, ExpectedNote(c)) << "metadataNotKept";

  if (c.keep_dates) {
    EXPECT_EQ(MTime(c.output), kThen) << "file dates";
  } else {
    EXPECT_GT(MTime(c.output), kThen + 86400) << "file dates";
  }
}

class MetadataMatrix : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    made_ = MakeSources(*dir_);
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  void SetUp() override {
    ASSERT_EQ(access(kExiftool, X_OK), 0)
        << "exiftool is missing (libimage-exiftool-perl)";
    ASSERT_EQ(access(kVips, X_OK), 0) << "vips is missing (libvips-tools)";
    ASSERT_EQ(made_, "") << "the sources could not be made";
  }

  static void CheckAll(const std::vector<Case>& cases) {
    std::vector<std::string> paths;
    for (const Case& c : cases) paths.push_back(c.output);
    auto tags = ReadTags(paths);
    auto headers = ReadHeaders(paths);
    for (const Case& c : cases) Check(c, tags[c.output], headers[c.output]);
  }

  static TempDir* dir_;
  static std::string made_;
};

TempDir* MetadataMatrix::dir_ = nullptr;
std::string MetadataMatrix::made_;

TEST_F(MetadataMatrix, BuiltInRoute) {
  std::vector<Case> cases;
  for (const Target& target : {kJpg, kPng, kWebp, kAvif, kGif}) {
    for (const std::string& choice : kChoices) {
      for (bool keep_dates : {false, true}) {
        ASSERT_NO_FATAL_FAILURE(
            Convert(*dir_, target, choice, keep_dates, false, cases));
      }
    }
  }
  // The newer writers, the file dates alternating over the choices.
  bool keep_dates = false;
  for (const Target& target : {kTiff, kHeif, kJp2, kJxl}) {
    for (const std::string& choice : kChoices) {
      keep_dates = !keep_dates;
      ASSERT_NO_FATAL_FAILURE(
          Convert(*dir_, target, choice, keep_dates, false, cases));
    }
  }
  CheckAll(cases);
}

// The tool's targets: one the program rewrites after the save (JPEG; TIFF,
// into which the tool writes no EXIF), one it cannot (AVIF) and one that
// holds nothing (GIF). The file dates alternate over the choices.
TEST_F(MetadataMatrix, EngineRoute) {
  std::vector<Case> cases;
  bool keep_dates = false;
  for (const Target& target : {kJpg, kTiff, kAvif, kGif}) {
    for (const std::string& choice : kChoices) {
      keep_dates = !keep_dates;
      ASSERT_NO_FATAL_FAILURE(
          Convert(*dir_, target, choice, keep_dates, true, cases));
    }
  }
  CheckAll(cases);
}

// Without --json the file's line says it, once.
TEST_F(MetadataMatrix, TheLineOfAFileSaysWhatItsTargetCannotHold) {
  for (const bool engine : {false, true}) {
    SCOPED_TRACE(engine ? "engine" : "built-in");
    std::vector<std::string> args = {
        "--no-stats",
        "-f",
        engine ? "gif" : "png",
        "--metadata",
        "all",
        "-o",
        dir_->file(engine ? "out/line-engine" : "out/line"),
        dir_->file("camera.jpg"),
        dir_->file("shot.webp")};
    if (engine) {
      args.push_back("--vips");
      args.push_back(kVips);
    }
    Outcome run = Spawn(dir_->file("home"), args);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string note = engine ? ", metadata not kept: GIF holds none"
                                    : ", metadata not kept: PNG holds no IPTC";
    std::istringstream lines(run.err);
    int camera = 0, shot = 0, said = 0;
    for (std::string line; std::getline(lines, line);) {
      if (line.find(note) != std::string::npos) ++said;
      if (line.starts_with(dir_->file("camera.jpg") + " -> ")) {
        ++camera;
        EXPECT_TRUE(line.ends_with(note)) << line;
      }
      if (line.starts_with(dir_->file("shot.webp") + " -> ")) {
        ++shot;
        // GIF holds nothing of it; PNG all that the WebP has.
        EXPECT_EQ(line.ends_with(note), engine) << line;
      }
    }
    EXPECT_EQ(camera, 1) << run.err;
    EXPECT_EQ(shot, 1) << run.err;
    EXPECT_EQ(said, engine ? 2 : 1) << run.err;
  }
}

}  // namespace
}  // namespace brevalo::cli_test
