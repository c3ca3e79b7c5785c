// The real brevalo-cli program on small files and folders: formats, sizes,
// output places, presets from a settings file, JSON lines, exit statuses and
// the awkward inputs of real folders.
#include <fcntl.h>
#include <glib.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "backend/codecs/png/png.h"
#include "backend/image/image_test_util.h"
#include "support/picture_fixtures.h"
#include "support/temp_dir.h"

namespace brevalo {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::TempDir;

constexpr char kCli[] = BREVALO_BINARY_DIR "/brevalo-cli";

// What a finished program left behind. The status stays -1 when the program could not be started
// or was ended by a signal, so it cannot be mistaken for an exit status.
struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs a program in `cwd` with HOME set to `home` and no other
// configuration folder.
Outcome Spawn(const std::string& home, std::vector<std::string> args,
              const std::string& cwd = "/", const char* program = kCli) {
  // The pointers borrow the buffers of args, which is taken by value and outlives the call. The
  // list must end with a null pointer, as for exec.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program));
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // This is a copy of the environment, so the test process keeps its own HOME. Setting a variable
  // may move the list, which is why the result is assigned back each time.
  gchar** env = g_get_environ();
  env = g_environ_setenv(env, "HOME", home.c_str(), TRUE);
  // Without this variable the configuration folder falls back to .config below HOME, which is
  // where conf() points.
  env = g_environ_unsetenv(env, "XDG_CONFIG_HOME");
  gchar* out = nullptr;
  gchar* err = nullptr;
  gint wait = 0;
  GError* error = nullptr;
  Outcome o;
  // The default flags do not search PATH, so the program has to be given as a path, not as a bare
  // name.
  if (g_spawn_sync(cwd.c_str(), argv.data(), env, G_SPAWN_DEFAULT, nullptr,
                   nullptr, &out, &err, &wait, &error)) {
    // The value in wait is a raw wait status; the exit status may be taken from it only after a
    // normal exit.
    o.status = WIFEXITED(wait) ? WEXITSTATUS(wait) : -1;
    o.out = out;
    o.err = err;
  } else {
    ADD_FAILURE() << error->message;
    g_error_free(error);
  }
  // On a failed start both pointers are still null, which g_free accepts.
  g_free(out);
  g_free(err);
  g_strfreev(env);
  return o;
}

// Everything `fd` gives until its writers are gone (EOF, or EIO for a
// pseudo-terminal whose other side closed).
std::string ReadAll(int fd) {
  // Takes over the descriptor and closes it at the end, so the caller must not use it afterwards.
  std::string text;
  char buffer[4096];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    // A read interrupted by a signal is tried again; treating it as the end would cut the text
    // short.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, n);
  }
  close(fd);
  return text;
}

// Runs brevalo-cli as Spawn does, but with standard error on a
// pseudo-terminal, as in a shell; `err` is what the terminal received.
Outcome SpawnOnTerminal(const std::string& home,
                        std::vector<std::string> args) {
  Outcome o;
  int terminal = -1;
  int side = -1;
  // Opens a pair: the child writes its errors to side, and the test reads them from terminal.
  if (openpty(&terminal, &side, nullptr, nullptr, nullptr) != 0) {
    ADD_FAILURE() << "no pseudo-terminal: " << std::strerror(errno);
    return o;
  }
  std::vector<char*> argv{const_cast<char*>(kCli)};
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  gchar** env = g_get_environ();
  env = g_environ_setenv(env, "HOME", home.c_str(), TRUE);
  env = g_environ_unsetenv(env, "XDG_CONFIG_HOME");
  GPid pid = 0;
  gint out = -1;
  GError* error = nullptr;
  // The child gets side as standard error and a new pipe as standard output. The flag leaves the
  // ended child for waitpid below; without it GLib would collect the child and its status would be
  // lost.
  bool spawned = g_spawn_async_with_pipes_and_fds(
      "/", argv.data(), env, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, -1,
      -1, side, nullptr, nullptr, 0, &pid, nullptr, &out, nullptr, &error);
  g_strfreev(env);
  // The child has its own copy by now. If this one stayed open, reading the terminal would never
  // end, since a writer would remain.
  close(side);
  if (!spawned) {
    ADD_FAILURE() << error->message;
    g_error_free(error);
    close(terminal);
    return o;
  }
  // Standard output stays small, so reading it second cannot block the child.
  o.err = ReadAll(terminal);
  o.out = ReadAll(out);
  int wait = 0;
  // Waiting comes after both streams are read to their end, so the child cannot be stuck on a full
  // pipe while the test waits for it.
  waitpid(pid, &wait, 0);
  g_spawn_close_pid(pid);
  o.status = WIFEXITED(wait) ? WEXITSTATUS(wait) : -1;
  return o;
}

// A failed encoding is recorded as a test failure and gives an empty text, so a caller goes on
// with an empty file instead of crashing.
std::string Png(int width, int height) {
  auto bytes = basic::png::EncodePNG(image::testutil::Photo(width, height), 0);
  EXPECT_TRUE(bytes.has_value());
  return bytes.value_or("");
}

// Width and height as the real vips tool reads them ("" when it cannot).
std::string Dimensions(const std::string& path) {
  // The tool prints one field per call with a line end after it, hence two calls and the cut at
  // the first newline.
  Outcome w = Spawn("/", {"-f", "width", path}, "/", "/usr/bin/vipsheader");
  Outcome h = Spawn("/", {"-f", "height", path}, "/", "/usr/bin/vipsheader");
  if (w.status != 0 || h.status != 0) return "";
  return w.out.substr(0, w.out.find('\n')) + "x" +
         h.out.substr(0, h.out.find('\n'));
}

// A line that is not JSON makes parse throw, which fails the test; this also catches messages that
// stray into standard output.
std::vector<nlohmann::json> JsonLines(const std::string& text) {
  std::vector<nlohmann::json> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    lines.push_back(nlohmann::json::parse(line));
  }
  return lines;
}

// Lists regular files by their path relative to dir, so "deep/p_photo.webp" shows the subfolder
// too. A missing folder gives an empty list, not an error.
std::vector<std::string> Files(const fs::path& dir) {
  std::vector<std::string> names;
  if (!fs::exists(dir)) return names;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    if (e.is_regular_file()) names.push_back(fs::relative(e.path(), dir));
  }
  // Directory order is unspecified, so the names are sorted by bytes. Expected lists must follow
  // the same order: "x (2).webp" comes before "x.webp", because a space sorts before a dot.
  std::ranges::sort(names);
  return names;
}

// Gives each test a new temporary folder that serves as home, source folder and output place at
// once. Settings, statistics and outputs of one test therefore cannot reach the next.
class BrevaloCli : public ::testing::Test {
 protected:
  void SetUp() override {
    jpg_ = dir_.Write("in/photo.jpg", image::testutil::Jpeg(80, 60));
    png_ = dir_.Write("in/art.png", Png(80, 60));
  }
  std::string home() const { return dir_.path(); }
  std::string out() const { return dir_.file("out"); }
  std::string conf() const { return dir_.file(".config/Brevalo/conf.json"); }

  TempDir dir_;
  std::string jpg_;
  std::string png_;
};

TEST_F(BrevaloCli, LinksNoWindowLibraries) {
  Outcome ldd = Spawn("/", {kCli}, "/", "/usr/bin/ldd");
  ASSERT_EQ(ldd.status, 0) << ldd.err;
  // Finding libjpeg shows that the list of libraries is real; without that, an empty output would
  // satisfy the two checks below.
  EXPECT_THAT(ldd.out, HasSubstr("libjpeg"));
  EXPECT_THAT(ldd.out, Not(HasSubstr("gtk")));
  EXPECT_THAT(ldd.out, Not(HasSubstr("webkit")));
}

TEST_F(BrevaloCli, WritesEveryFormat) {
  struct Case {
    std::string format, output, magic;
    // Where the magic starts: a WebP file has "RIFF" and a four-byte size before "WEBP", hence 8;
    // an AVIF file has a four-byte box size before "ftyp", hence 4.
    size_t magic_at;
  };
  const Case cases[] = {
      {"webp", "photo.webp", "WEBP", 8},
      {"jpg", "photo.jpg", "\xFF\xD8\xFF", 0},
      {"png", "photo.png", "\x89PNG", 0},
      {"avif", "photo.avif", "ftypavif", 4},
      // These go through the vips tool found on the search path.
      {"gif", "photo.gif", "GIF8", 0},
      {"tiff", "photo.tiff", "II*", 0},
      {"original", "photo.jpg", "\xFF\xD8\xFF", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    // One folder per format, because "jpg" and "original" both write photo.jpg and the second
    // could otherwise pass on the output of the first.
    std::string folder = out() + "-" + c.format;
    Outcome o = Spawn(home(), {"-f", c.format, "-o", folder, jpg_});
    ASSERT_EQ(o.status, 0) << o.err;
    std::string bytes = TempDir::Read(folder + "/" + c.output);
    // Must stop the test here: substr throws when its start lies beyond the end of a short file.
    ASSERT_GT(bytes.size(), c.magic_at + c.magic.size());
    EXPECT_EQ(bytes.substr(c.magic_at, c.magic.size()), c.magic);
    EXPECT_EQ(Dimensions(folder + "/" + c.output), "80x60");
  }
}

TEST_F(BrevaloCli, SizesFollowTheirStrategies) {
  // The built-in route names a variant by the size it resolved; the engine
  // by the size asked for.
  struct Route {
    std::string vips, fit_name, height_only_name;
  };
  for (const Route& route :
       {Route{"", "photo-40x30.png", "photo-20x15.png"},
        Route{"/usr/bin/vips", "photo-40x0.png", "photo-0x15.png"}}) {
    SCOPED_TRACE(route.vips.empty() ? "built-in" : "engine");
    // From a source of 80x60, a width of 40 gives a height of 40 * 60 / 80 = 30, and a height of
    // 15 gives a width of 15 * 80 / 60 = 20. The two square sizes are met exactly, although the
    // source is not square.
    std::vector<std::string> args = {"-f", "png",      "-s", "40x40:fill",
                                     "-s", "40x0:fit", "-s", "30x30:smart",
                                     "-s", "0x15",     "-o", out()};
    if (!route.vips.empty()) args.insert(args.end(), {"--vips", route.vips});
    args.push_back(jpg_);
    Outcome o = Spawn(home(), args);
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(Dimensions(out() + "/photo-40x40.png"), "40x40");
    EXPECT_EQ(Dimensions(out() + "/" + route.fit_name), "40x30");
    EXPECT_EQ(Dimensions(out() + "/photo-30x30.png"), "30x30");
    EXPECT_EQ(Dimensions(out() + "/" + route.height_only_name), "20x15");
    EXPECT_EQ(Dimensions(out() + "/photo.png"), "80x60");
    // Four sizes and the main output.
    EXPECT_EQ(Files(out()).size(), 5u);

    // A dry run names the same files.
    o = Spawn(home(), [&] {
      auto dry = args;
      dry.insert(dry.begin(), "--dry-run");
      return dry;
    }());
    ASSERT_EQ(o.status, 0) << o.err;
    // The real outputs already exist at this point, so the dry run must also settle on the same
    // names and not move on to free ones.
    for (const std::string& name : Files(out())) {
      EXPECT_THAT(o.out, HasSubstr(" -> " + out() + "/" + name + "\n"));
    }
    // Both routes write to the same folder; files left by the first would spoil the count of the
    // second.
    fs::remove_all(out());
  }
}

// A file named after another format converts as what it holds: with
// "original" its output takes the content's type, in a dry run too, and a
// name only the engine reads does not keep it from the built-in codecs.
TEST_F(BrevaloCli, ConvertsWhatAFileHoldsWhateverItsName) {
  // PNG content under a .jpg and a .gif name: the outputs below must end in .png.
  const std::string png = TempDir::Read(png_);
  const std::string named_jpg = dir_.Write("odd/shot.jpg", png);
  const std::string named_gif = dir_.Write("odd/clip.gif", png);
  const std::vector<std::string> args = {"-f",  "original", "-o",
                                         out(), named_jpg,  named_gif};
  Outcome o = Spawn(home(), [&] {
    auto dry = args;
    dry.insert(dry.begin(), "--dry-run");
    return dry;
  }());
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, named_jpg + " -> " + out() + "/shot.png\n" + named_gif +
                       " -> " + out() + "/clip.png\n");
  o = Spawn(home(), args);
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(Files(out()), (std::vector<std::string>{"clip.png", "shot.png"}));
  for (const char* name : {"clip.png", "shot.png"}) {
    EXPECT_EQ(Dimensions(out() + "/" + name), "80x60") << name;
  }
}

TEST_F(BrevaloCli, InPlaceWritesBesideTheSourcesAndOutWritesThere) {
  Outcome o = Spawn(
      home(), {"-f", "webp", "--in-place", "--suffix", "_s", dir_.file("in")});
  ASSERT_EQ(o.status, 0) << o.err;
  // The folder itself was given, yet the outputs lie directly beside the sources, and the suffix
  // keeps them apart from files of the same stem.
  EXPECT_EQ(Files(dir_.file("in")),
            (std::vector<std::string>{"art.png", "art_s.webp", "photo.jpg",
                                      "photo_s.webp"}));

  // Neither out nor deep exists yet, so the run has to create both levels.
  o = Spawn(home(),
            {"-f", "webp", "--prefix", "p_", "-o", out() + "/deep", jpg_});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(Files(out()), (std::vector<std::string>{"deep/p_photo.webp"}));

  // A relative output folder is reported absolute.
  o = Spawn(home(), {"--json", "-f", "webp", "-o", "../out/rel", "photo.jpg"},
            dir_.file("in"));
  ASSERT_EQ(o.status, 0) << o.err;
  // The program was started in the folder "in", so "../out/rel" resolves to out/rel, with the ".."
  // gone from the reported path.
  EXPECT_EQ(JsonLines(o.out).at(0)["output"], out() + "/rel/photo.webp");

  o = Spawn(home(), {"--in-place", "-o", out(), jpg_});
  // Contradicting options are an error of the command line, status 2, not a failed conversion,
  // which gives 1.
  EXPECT_EQ(o.status, 2);
  EXPECT_THAT(o.err, HasSubstr("excludes"));
}

TEST_F(BrevaloCli,
       InPlaceSendsReplacedSourcesToTheTrashAndUndoLastPutsThemBack) {
  const std::string original = image::testutil::Jpeg(80, 60, 100);
  // Replaces the photo that SetUp wrote, so that the bytes to compare with later are known.
  const std::string source = dir_.Write("in/photo.jpg", original);
  const std::string trash = home() + "/.local/share/Trash";
  Outcome o = Spawn(home(), {"--in-place", source});
  ASSERT_EQ(o.status, 0) << o.err;
  // The path now holds the converted picture, which shows that there was something to undo.
  EXPECT_NE(TempDir::Read(source), original);
  EXPECT_EQ(TempDir::Read(trash + "/files/photo.jpg"), original);
  EXPECT_THAT(TempDir::Read(trash + "/info/photo.jpg.trashinfo"),
              HasSubstr("Path=" + source + "\n"));

  o = Spawn(home(), {"--undo-last"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, "restored " + source + "\n");
  EXPECT_EQ(TempDir::Read(source), original);
  EXPECT_FALSE(fs::exists(trash + "/info/photo.jpg.trashinfo"));

  o = Spawn(home(), {"--undo-last"});
  // Having nothing to undo is no failure: the status stays 0 and the note goes to standard error,
  // so output read by a script stays empty.
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.err, "brevalo-cli: nothing to undo\n");

  // Kept beside itself, then gone: the undo says what it could not do.
  o = Spawn(home(), {"--in-place", "--originals", "backup", source});
  ASSERT_EQ(o.status, 0) << o.err;
  const std::string backup = dir_.file("in/.photo.jpg.brevalo-original");
  EXPECT_EQ(TempDir::Read(backup), original);
  // Deleting the backup leaves the journal pointing at a missing file, the one case here where the
  // undo ends with status 1.
  fs::remove(backup);
  o = Spawn(home(), {"--undo-last"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "brevalo-cli: could not restore " + source +
                       ": the backup " + backup + " is missing\n");
}

TEST_F(BrevaloCli, FoldersKeepTheirTreeAndSameNamesGetTheirOwnOutputs) {
  dir_.Write("Trip/day1/x.png", Png(40, 30));
  dir_.Write("Trip/top.png", Png(40, 30));
  const std::string first = dir_.Write("card1/x.png", Png(80, 60));
  const std::string second = dir_.Write("card2/x.png", Png(20, 16));

  // A folder given with a trailing slash still names its own level.
  Outcome o = Spawn(home(), {"-f", "webp", "-o", out(), "Trip/"}, home());
  // The relative "Trip/" is found because this run starts in the home folder.
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(Files(out()),
            (std::vector<std::string>{"Trip/day1/x.webp", "Trip/top.webp"}));
  fs::remove_all(out());

  // A dry run names the outputs as a run does.
  o = Spawn(home(),
            {"--dry-run", "-f", "webp", "-o", out(), "Trip", first, second},
            home());
  ASSERT_EQ(o.status, 0) << o.err;
  // The second x.png is shown as "x (2).webp" although a dry run writes nothing. The clash is
  // therefore found among the planned names and not by looking at the disk.
  EXPECT_EQ(o.out, dir_.file("Trip/day1/x.png") + " -> " + out() +
                       "/Trip/day1/x.webp\n" + dir_.file("Trip/top.png") +
                       " -> " + out() + "/Trip/top.webp\n" + first + " -> " +
                       out() + "/x.webp\n" + second + " -> " + out() +
                       "/x (2).webp\n");

  // Files of one name from two folders: one keeps the name, the other gets
  // the next free one, and each line names its own source's output (the two
  // differ in size). Running again replaces the same two outputs.
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    o = Spawn(home(), {"--json", "-f", "webp", "-o", out(), first, second});
    ASSERT_EQ(o.status, 0) << o.err;
    std::vector<nlohmann::json> lines = JsonLines(o.out);
    ASSERT_EQ(lines.size(), 2u) << o.out;
    // Keyed by source, so the checks do not depend on the order in which the files finish.
    std::map<std::string, std::string> output_of;
    for (const auto& line : lines) output_of[line["path"]] = line["output"];
    EXPECT_EQ(Dimensions(output_of[first]), "80x60");
    EXPECT_EQ(Dimensions(output_of[second]), "20x16");
    // Either source may get the plain name; what counts is that the two names differ.
    EXPECT_THAT((std::vector<std::string>{output_of[first], output_of[second]}),
                ::testing::UnorderedElementsAre(out() + "/x.webp",
                                                out() + "/x (2).webp"));
    EXPECT_EQ(Files(out()), (std::vector<std::string>{"x (2).webp", "x.webp"}));
  }

  // In place, each output lands beside its source, folders or not.
  o = Spawn(home(),
            {"-f", "webp", "--in-place", dir_.file("Trip"), first, second});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(Files(dir_.file("Trip")),
            (std::vector<std::string>{"day1/x.png", "day1/x.webp", "top.png",
                                      "top.webp"}));
  for (const char* card : {"card1", "card2"}) {
    EXPECT_EQ(Files(dir_.file(card)),
              (std::vector<std::string>{"x.png", "x.webp"}))
        << card;
  }
  // The size proves that this output was made from card2's own picture and not from card1's file
  // of the same name.
  EXPECT_EQ(Dimensions(dir_.file("card2/x.webp")), "20x16");
}

TEST_F(BrevaloCli, SameNamesFarApartOnTheCommandLineStillGetTheirOwnOutputs) {
  // Two of one name with more than a run's hundred workers between them
  // must not land on one output.
  const std::string tiny = Png(4, 4);
  std::vector<std::string> args = {
      "--json", "-f",  "webp",
      "-o",     out(), dir_.Write("card1/x.png", Png(8, 6))};
  // With these 120 files between them, the two x.png cannot be in the same group of a hundred.
  for (int i = 0; i < 120; ++i) {
    args.push_back(dir_.Write("fill/f" + std::to_string(i) + ".png", tiny));
  }
  const std::string second = dir_.Write("card2/x.png", Png(6, 8));
  args.push_back(second);
  Outcome o = Spawn(home(), args);
  ASSERT_EQ(o.status, 0) << o.err;
  // The 120 fillers and the two files named x.png.
  EXPECT_EQ(Files(out()).size(), 122u);
  // A set, because either source may get either name. If one output had replaced the other, its
  // size would be missing here.
  std::set<std::string> sizes;
  for (const char* name : {"/x.webp", "/x (2).webp"}) {
    sizes.insert(Dimensions(out() + name));
  }
  EXPECT_EQ(sizes, (std::set<std::string>{"8x6", "6x8"}));
}

TEST_F(BrevaloCli, AVariantNeverReplacesAMainOutputFarEarlierOnTheLine) {
  // The first file's main output has the name the last file's variant would
  // get, with more than a hundred files between them: one run names every
  // output of the invocation, so the variant gets its own name.
  const std::string tiny = Png(4, 4);
  std::vector<std::string> args = {"-f",
                                   "png",
                                   "-s",
                                   "5x5:fill",
                                   "-o",
                                   out(),
                                   dir_.Write("a/x-5x5.png", Png(8, 6))};
  for (int i = 0; i < 110; ++i) {
    args.push_back(dir_.Write("fill/f" + std::to_string(i) + ".png", tiny));
  }
  args.push_back(dir_.Write("b/x.png", Png(6, 8)));
  Outcome o = Spawn(home(), args);
  ASSERT_EQ(o.status, 0) << o.err;
  // The picture a/x-5x5.png keeps its name as a main output of 8x6. The 5x5 variant of b/x.png
  // would have the same name and moves to "x-5x5 (2).png", while its own main output stays x.png.
  EXPECT_EQ(Dimensions(out() + "/x-5x5.png"), "8x6");
  EXPECT_EQ(Dimensions(out() + "/x-5x5 (2).png"), "5x5");
  EXPECT_EQ(Dimensions(out() + "/x.png"), "6x8");
}

// A settings file as the window writes it: the active plan's values in the
// record, and the plans with their filters.
void WritePlans(const std::string& path, const std::string& out_dir) {
  // In a plan every value is kept as text beside its type: the quality is "80", a switch is "0",
  // and the sizes are JSON inside a string. The record at the top level holds real numbers and
  // booleans instead.
  auto filter = [](std::string name, std::string type, std::string args) {
    return nlohmann::json{{"name", name}, {"argsType", type}, {"args", args}};
  };
  auto plan = [&](std::string name, bool enable, std::string target,
                  std::string quality, std::string sizes, std::string prefix) {
    return nlohmann::json{
        {"enable", enable},
        {"name", name},
        {"version", "1.0.7"},
        {"groups",
         {{{"enable", true},
           {"name", "convert-format"},
           {"filters",
            {filter("target", "string", target),
             filter("quality", "int", quality), filter("lossless", "bool", "0"),
             filter("pngOption.q", "int", quality)}}},
          {{"enable", true},
           {"name", "generate-size"},
           {"filters", {filter("sizes", "json", sizes)}}},
          {{"enable", true},
           {"name", "save-as"},
           {"filters",
            {filter("prefix", "string", prefix), filter("suffix", "string", ""),
             filter("outDir", "string", out_dir),
             filter("overwritetarget", "bool", "0")}}}}}};
  };
  nlohmann::json conf = {
      {"outDir", out_dir},
      {"target", "webp"},
      {"quality", 80},
      {"prefix", ""},
      {"suffix", ""},
      {"overwritetarget", false},
      {"libvipscmdpath", ""},
      {"plans",
       {plan("Default Preferences", true, "webp", "80", "[]", ""),
        plan("Thumbs", false, "png", "60",
             R"([{"width":20,"height":20,"strategy":0}])", "t_")}}};
  // The new home has no .config folder yet, and opening the file for writing would not create it.
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path) << conf.dump();
}

TEST_F(BrevaloCli, UsesTheSavedSettingsAndPresetsByName) {
  WritePlans(conf(), out());
  const std::string saved = TempDir::Read(conf());

  Outcome o = Spawn(home(), {"--list-presets"});
  ASSERT_EQ(o.status, 0) << o.err;
  // The mark "(active)" follows from the enable value of the plan.
  EXPECT_EQ(o.out, "Default Preferences (active)\nThumbs\n");

  // Without options: the active settings of the file.
  o = Spawn(home(), {jpg_});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(Files(out()), (std::vector<std::string>{"photo.webp"}));

  // The preset's format, sizes and prefix; an option still wins.
  o = Spawn(home(), {"-p", "Thumbs", "--suffix", "_x", jpg_});
  ASSERT_EQ(o.status, 0) << o.err;
  // The preset gives png, the size 20x20 and the prefix t_, and the option adds _x, so the variant
  // is named prefix, stem, size, suffix: t_photo-20x20_x.png. The file photo.webp is left from the
  // run before.
  EXPECT_EQ(Files(out()),
            (std::vector<std::string>{"photo.webp", "t_photo-20x20_x.png",
                                      "t_photo_x.png"}));
  EXPECT_EQ(Dimensions(out() + "/t_photo-20x20_x.png"), "20x20");

  o = Spawn(home(), {"-p", "Web", jpg_});
  // An unknown preset stops the command before converting, and the message lists the names that
  // would work.
  EXPECT_EQ(o.status, 2);
  EXPECT_THAT(o.err, HasSubstr("no preset named \"Web\""));
  EXPECT_THAT(o.err, HasSubstr("\"Default Preferences\", \"Thumbs\""));

  // The settings file is never written by the command line.
  EXPECT_EQ(TempDir::Read(conf()), saved);
}

// Every command that reads the settings file names it on standard error
// when it is damaged, and leaves it as it is; a sound or missing file is
// not mentioned.
TEST_F(BrevaloCli, EveryCommandNamesADamagedSettingsFile) {
  // Two kinds of damage: text that is not JSON at all, which leads to the defaults, and sound JSON
  // with one value of the wrong type, which costs just that value. The two must end in different
  // words.
  struct Damage {
    std::string content;  // "" for no file at all
    std::string cause;    // in the line; "" for no line
    std::string ending;
  };
  const Damage damages[] = {
      {R"({"target": "webp", "qual)", "json", "; using the defaults"},
      {R"({"target": 5, "quality": 50})", "target",
       "; the settings that could not be read are left empty"},
      {R"({"target": "webp"})", "", ""},
      {"", "", ""},
  };
  const std::vector<std::vector<std::string>> commands = {
      {"--list-presets"},
      {"--dry-run", "-f", "png", "-o", out(), jpg_},
      {"--no-stats", "-f", "png", "-o", out(), jpg_},
  };
  const std::string named = "brevalo-cli: settings file " + conf() + ": ";
  for (const Damage& damage : damages) {
    // Removes the file of the previous case, since the last case needs a home without one.
    fs::remove(conf());
    if (!damage.content.empty()) {
      dir_.Write(".config/Brevalo/conf.json", damage.content);
    }
    for (const auto& command : commands) {
      SCOPED_TRACE(damage.content + " | " + command[0]);
      Outcome o = Spawn(home(), command);
      // A damaged file is a warning, not an error: the commands that convert name their format
      // themselves and can do their work.
      EXPECT_EQ(o.status, 0) << o.err;
      std::string line;
      std::istringstream err(o.err);
      // Other lines may come first, so this stops at the first line about the settings file. If
      // there is none, the check on its beginning below fails.
      while (std::getline(err, line) && !line.starts_with(named)) {
      }
      if (damage.cause.empty()) {
        EXPECT_THAT(o.err, Not(HasSubstr("settings file")));
        continue;
      }
      ASSERT_THAT(line, ::testing::StartsWith(named)) << o.err;
      EXPECT_THAT(line.substr(named.size()), HasSubstr(damage.cause));
      EXPECT_THAT(line, ::testing::EndsWith(damage.ending));
      EXPECT_EQ(TempDir::Read(conf()), damage.content);
    }
  }
}

// A settings file whose format did not survive is no reason to write
// nothing and call it converted: the format is asked for.
TEST_F(BrevaloCli, SettingsWithoutAnOutputFormatAskForOne) {
  // A number where a text belongs leaves the format empty, while the other values are still read.
  dir_.Write(
      ".config/Brevalo/conf.json",
      nlohmann::json{{"target", 5}, {"quality", 80}, {"outDir", out()}}.dump());
  Outcome o = Spawn(home(), {jpg_});
  EXPECT_EQ(o.status, 2) << o.err;
  EXPECT_THAT(o.err, HasSubstr("no output format (\"\"): pass --format"));
  // The refusal comes before any output folder is created.
  EXPECT_FALSE(fs::exists(out()));
  o = Spawn(home(), {"-f", "png", jpg_});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(Files(out()), std::vector<std::string>{"photo.png"});
}

TEST_F(BrevaloCli, JsonLinesMatchTheFilesOnDisk) {
  // The first 60 bytes still hold the signature and the header of a PNG, so the file looks like
  // one, but its picture data is cut off.
  dir_.Write("in/broken.png", Png(80, 60).substr(0, 60));
  Outcome o =
      Spawn(home(), {"--json", "-f", "webp", "-o", out(), dir_.file("in")});
  // One failed file gives status 1, yet the other two are converted and reported as usual.
  EXPECT_EQ(o.status, 1) << o.err;
  std::vector<nlohmann::json> lines = JsonLines(o.out);
  ASSERT_EQ(lines.size(), 3u) << o.out;
  std::map<std::string, nlohmann::json> by_path;
  for (const auto& line : lines) by_path[line["path"]] = line;

  for (const std::string& source : {jpg_, png_}) {
    SCOPED_TRACE(source);
    const nlohmann::json& line = by_path.at(source);
    EXPECT_EQ(line["status"], "ok");
    EXPECT_TRUE(line["error"].is_null());
    EXPECT_EQ(line["before"], fs::file_size(source));
    const std::string output = line["output"];
    // The folder was given by name, so its own level "in" appears below the output folder.
    EXPECT_EQ(fs::path(output).parent_path(), out() + "/in");
    EXPECT_EQ(line["after"], fs::file_size(output));
  }
  const nlohmann::json& failed = by_path.at(dir_.file("in/broken.png"));
  EXPECT_EQ(failed["status"], "failed");
  EXPECT_TRUE(failed["output"].is_null());
  EXPECT_FALSE(failed["error"].get<std::string>().empty());
  // Standard error names the failure once, before the summary.
  const std::string said = "failed: " + dir_.file("in/broken.png") + ": ";
  EXPECT_THAT(o.err, HasSubstr(said));
  // The first and the last place found are the same, so the message occurs once.
  EXPECT_EQ(o.err.find(said), o.err.rfind(said)) << o.err;
  EXPECT_EQ(Files(out()),
            (std::vector<std::string>{"in/art.webp", "in/photo.webp"}));
}

TEST_F(BrevaloCli, LookSearchesEachPictureAndJsonSaysHow) {
  // One picture full of grain and one with flat areas: the same level should need a different
  // quality for each.
  const std::string photo =
      dir_.Write("look/photo.png",
                 *basic::png::EncodePNG(testing::GrainyPhoto(160, 120), 100));
  const std::string screen =
      dir_.Write("look/screen.png",
                 *basic::png::EncodePNG(testing::Screenshot(160, 120), 100));
  struct Case {
    std::vector<std::string> args;
    double level;
    std::set<std::string> formats;  // the outputs' format is one of these
    size_t outputs;                 // per picture
  };
  const Case cases[] = {
      {{"--look", "high", "-f", "webp", "-s", "80x0:fit"}, 80, {"webp"}, 2},
      {{"--look", "visually-lossless", "-f", "jpg"}, 90, {"jpg"}, 1},
      {{"--look", "75", "-f", "best", "--candidates", "webp,avif"},
       75,
       {"webp", "avif"},
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    std::vector<std::string> args = c.args;
    // The position of the case in the table names its folder, so no case finds outputs of another.
    const std::string folder = out() + "-" + std::to_string(&c - cases);
    args.insert(args.end(), {"--json", "-o", folder, photo, screen});
    Outcome o = Spawn(home(), args);
    ASSERT_EQ(o.status, 0) << o.err;
    std::map<std::string, int64_t> quality;
    for (const nlohmann::json& line : JsonLines(o.out)) {
      SCOPED_TRACE(line.dump());
      ASSERT_TRUE(line.contains("format"));
      const std::string format = line.at("format");
      EXPECT_TRUE(c.formats.contains(format));
      EXPECT_EQ(line.at("target"), c.level);
      // More than one possible format in the table stands for "-f best"; the key "best" may be
      // absent otherwise, hence the default of false.
      EXPECT_EQ(line.value("best", false), c.formats.size() > 1);
      EXPECT_GE(line.at("score").get<double>(), c.level);
      EXPECT_EQ(fs::path(line.at("output").get<std::string>()).extension(),
                "." + format);
      // Every output, the variant too, reached the level on its own.
      ASSERT_TRUE(line.at("outputs").is_array());
      EXPECT_EQ(line["outputs"].size(), c.outputs);
      for (const nlohmann::json& output : line["outputs"]) {
        EXPECT_GE(output.at("score").get<double>(), c.level);
        EXPECT_EQ(output.at("format"), format);
        EXPECT_TRUE(fs::exists(output.at("path").get<std::string>()));
      }
      // The main output comes last in the list, after the variants, and is the one named by
      // "output".
      EXPECT_EQ(line["outputs"].back().at("path"), line["output"]);
      quality[line.at("path")] = line.at("quality");
    }
    ASSERT_EQ(quality.size(), 2u);
    // Quality numbers are compared within one format only; with "best" the two pictures may end in
    // different formats, whose scales do not match.
    if (c.formats.size() == 1) {
      EXPECT_GT(quality[photo], quality[screen])
          << "the flat screenshot needs less than the photo";
    }
  }
  // The line a person reads says it too.
  Outcome o =
      Spawn(home(), {"--look", "good", "-f", "jpg", "-o", out(), photo});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_THAT(o.err, ::testing::ContainsRegex(", jpg quality [0-9]+, score "
                                              "[0-9]+\\.[0-9]"));
}

TEST_F(BrevaloCli, ExitStatusesAndTheirMessages) {
  // The statuses form three groups: 0 when the files are converted, 1 when a file failed, and 2
  // when the command line is refused. The message must name the option, value or file at fault.
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;  // in standard error
  };
  const std::string missing = dir_.file("in/missing.jpg");
  const Case cases[] = {
      {{"-o", out(), jpg_}, 0, "1 of 1 files converted"},
      {{"-o", out(), jpg_, missing}, 1, "failed: " + missing},
      {{"-q", "0", jpg_}, 2, "--quality"},
      {{"-q", "101", jpg_}, 2, "--quality"},
      {{"--colour", jpg_}, 2, "--colour"},
      {{"-f", "bmp", jpg_}, 2, "--format"},
      {{"-s", "0x0", jpg_}, 2, "not a size"},
      {{"-s", "10x10:crop", jpg_}, 2, "not a size"},
      {{"--look", "sharp", jpg_}, 2, "not a look level: sharp"},
      {{"-f", "best", "--candidates", "webp,png", jpg_},
       2,
       "not a format the look is searched for: png"},
      {{"--look", "high", "--vips", "/usr/bin/vips", "-o", out(), jpg_},
       2,
       "searched on the built-in route only"},
      {{}, 2, "no files or folders given"},
      {{"-f", "gif", "--vips", "/nonexistent/vips", "-o", out(), jpg_},
       1,
       "failed: " + jpg_},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    Outcome o = Spawn(home(), c.args);
    EXPECT_EQ(o.status, c.status) << o.err;
    EXPECT_THAT(o.err, HasSubstr(c.message));
    // A failed file's line carries its cause from the run.
    EXPECT_THAT(o.err, ::testing::Not(HasSubstr("did not finish")));
  }
}

TEST_F(BrevaloCli, WalksFoldersPastLoopsFifosHiddenAndDamagedFiles) {
  dir_.Write("in/sub/deeper/inner.png", Png(30, 20));
  dir_.Write("in/.hidden/secret.jpg", image::testutil::Jpeg(20, 20));
  dir_.Write("in/sub/.dot.jpg", image::testutil::Jpeg(20, 20));
  dir_.Write("in/notes.txt", "not an image");
  dir_.Write("in/sub/damaged.jpg",
             image::testutil::Jpeg(80, 60).substr(0, 200));
  // The link points from in/sub back to in, so a walk that followed it would go round without end.
  fs::create_directory_symlink("..", dir_.file("in/sub/loop"));
  // Opening a pipe without a writer for reading blocks, so this file has to be refused by its type
  // before its content is read.
  ASSERT_EQ(mkfifo(dir_.file("in/sub/pipe.jpg").c_str(), 0644), 0);

  Outcome o = Spawn(home(), {"-f", "png", "-o", out(), dir_.file("in")});
  EXPECT_EQ(o.status, 1) << o.err;
  EXPECT_THAT(o.err, HasSubstr("failed: " + dir_.file("in/sub/pipe.jpg") +
                               ": not a regular file"));
  EXPECT_THAT(o.err, HasSubstr("failed: " + dir_.file("in/sub/damaged.jpg")));
  // The five are art.png, photo.jpg, inner.png, damaged.jpg and pipe.jpg. The text file and the
  // hidden entries are passed over without counting as failures.
  EXPECT_THAT(o.err, HasSubstr("3 of 5 files converted"));
  EXPECT_EQ(Files(out()),
            (std::vector<std::string>{"in/art.png", "in/photo.png",
                                      "in/sub/deeper/inner.png"}));
}

TEST_F(BrevaloCli, AddsToTheStatisticsUnlessAskedNot) {
  const std::string stats = dir_.file(".config/Brevalo/stats.json");
  Outcome o = Spawn(home(), {"--no-stats", "-o", out(), jpg_, png_});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_FALSE(fs::exists(stats));

  o = Spawn(home(), {"-f", "webp", "-o", out(), jpg_, png_});
  ASSERT_EQ(o.status, 0) << o.err;
  nlohmann::json totals = nlohmann::json::parse(TempDir::Read(stats));
  // Exactly 2 shows that the earlier run with --no-stats was not added later either.
  EXPECT_EQ(totals["imageCount"], 2);
  EXPECT_GT(totals["byteCount"], 0);
}

TEST_F(BrevaloCli, DryRunPrintsTheOutputsAndWritesNothing) {
  Outcome o = Spawn(home(), {"--dry-run", "-f", "jpg", "-s", "10x0:fit", "-o",
                             out(), jpg_, dir_.file("in/missing.png")});
  ASSERT_EQ(o.status, 0) << o.err;
  // A width of 10 from 80x60 gives a height of 7.5, which is named as 7. The variant is listed
  // before the main output, and the missing file is skipped with status 0, where a real run would
  // end with 1.
  EXPECT_EQ(o.out, jpg_ + " -> " + out() + "/photo-10x7.jpg\n" + jpg_ + " -> " +
                       out() + "/photo.jpg\nskip " +
                       dir_.file("in/missing.png") +
                       ": stat: No such file or directory\n");
  EXPECT_FALSE(fs::exists(out()));
}

TEST_F(BrevaloCli, HelpShowsExamplesAndVersionPrintsIt) {
  Outcome o = Spawn(home(), {"--help"});
  ASSERT_EQ(o.status, 0);
  EXPECT_THAT(o.out, HasSubstr("Examples:"));
  EXPECT_THAT(o.out, HasSubstr("--list-presets"));
  o = Spawn(home(), {"--version"});
  ASSERT_EQ(o.status, 0);
  // The pattern has to match the whole output, so nothing but the version may be printed.
  EXPECT_THAT(o.out, ::testing::MatchesRegex("v?[0-9]+\\.[0-9]+\\.[0-9]+\n"));
}

// On a terminal one bar is redrawn in place after every file, and the
// failures and the summary follow it; through a pipe each file has a line,
// and a failure is said on its own line only.
TEST_F(BrevaloCli, DrawsAProgressBarOnATerminalAndLinesElsewhere) {
  dir_.Write("in/third.jpg", image::testutil::Jpeg(60, 40));
  std::string missing = dir_.file("in/missing.png");
  std::vector<std::string> args{
      "-o", out(), jpg_, png_, dir_.file("in/third.jpg"), missing};
  const std::string failure = "failed: " + missing + ": ";
  // The line end may be "\r\n", because a terminal puts a carriage return before each newline;
  // through a pipe it is a plain "\n".
  const std::regex summary(
      "3 of 4 files converted, [0-9]+ kB -> [0-9]+ kB, saved [0-9]+\\.[0-9]%, "
      "[0-9]+\\.[0-9] s\r?\n");

  Outcome o = SpawnOnTerminal(home(), args);
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, "");
  // Each frame clears the line first; the last one is cleared for the summary.
  std::vector<std::string> frames;
  const std::string clear = "\r\033[K";
  // Splits the text at each clearing of the line. For the last frame next is npos, so the length
  // computed below is far too large and substr simply takes the rest.
  for (size_t at = o.err.find(clear); at != std::string::npos;) {
    size_t next = o.err.find(clear, at + clear.size());
    frames.push_back(o.err.substr(at + clear.size(), next - at - clear.size()));
    at = next;
  }
  ASSERT_EQ(frames.size(), 6u) << o.err;  // 0 to 4 files done, then the end
  const std::regex bar(
      "\\[(#*)(\\.*)\\] ([0-9])/4  (-- MB/s|[0-9.]+ (?:kB|MB|B)/s)  "
      "(--:--|[0-9]+:[0-9]{2}) left");
  for (size_t done = 0; done <= 4; ++done) {
    SCOPED_TRACE(frames[done]);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(frames[done], m, bar));
    // The bar is 30 wide and the division drops the remainder, so the filled part grows 0, 7, 15,
    // 22, 30.
    EXPECT_EQ(m[1].length(), 30 * done / 4);
    EXPECT_EQ(m[1].length() + m[2].length(), 30);
    EXPECT_EQ(m[3], std::to_string(done));
  }
  // Before the first file is done there is nothing to measure, so rate and time are placeholders.
  EXPECT_THAT(frames[0], HasSubstr("-- MB/s  --:-- left"));
  EXPECT_THAT(frames[4], Not(HasSubstr("--")));  // a rate and a time left
  std::string end = frames[5];
  // The last frame has no bar: the failure comes first and the summary after it.
  EXPECT_THAT(end, ::testing::StartsWith(failure)) << o.err;
  EXPECT_TRUE(std::regex_search(end, summary)) << end;
  EXPECT_THAT(o.err, Not(HasSubstr(" -> " + out())));

  Outcome piped = Spawn(home(), args);
  EXPECT_EQ(piped.status, 1);
  // A carriage return would mean that the bar was drawn into a pipe or a log file.
  EXPECT_THAT(piped.err, Not(HasSubstr("\r")));
  std::vector<std::string> lines;
  std::istringstream in(piped.err);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 5u) << piped.err;  // 4 files, summary
  int converted = 0;
  for (size_t i = 0; i < 4; ++i) {
    // The failed file may finish at any point, so its line is skipped wherever it stands, and the
    // count of 3 below proves that it was there once.
    if (lines[i].starts_with(failure)) continue;
    EXPECT_THAT(lines[i], HasSubstr(" -> " + out() + "/"));
    ++converted;
  }
  EXPECT_EQ(converted, 3);
  // getline removed the newline that the pattern asks for, so it is put back.
  EXPECT_TRUE(std::regex_match(lines[4] + "\n", summary)) << lines[4];
}

}  // namespace
}  // namespace brevalo

namespace brevalo {
namespace {

// exiftool's "Group:Tag" values of one file (numbers as numbers).
nlohmann::json ExifTags(const std::string& path) {
  std::string text;
  if (FILE* p = popen(
          ("/usr/bin/exiftool -j -G1 -n -q -q '" + path + "'").c_str(), "r")) {
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) text.append(buf, n);
    pclose(p);
  }
  // The tool prints a list with one object per file. Unreadable output is turned into an empty
  // object without an exception, so a lookup gives its default and the check fails with a clear
  // message.
  nlohmann::json all = nlohmann::json::parse(text, nullptr, false);
  return all.is_array() && !all.empty() ? all[0] : nlohmann::json::object();
}

TEST_F(BrevaloCli, KeepsMetadataAndDatesAndReportsAnOverBudgetFile) {
  ASSERT_EQ(system(("/usr/bin/exiftool -q -q -overwrite_original -Make=Acme "
                    "-GPSLatitude=48.1 -GPSLatitudeRef=N '" +
                    jpg_ + "'")
                       .c_str()),
            0);
  const struct timespec then[2] = {{981173106, 0}, {981173106, 0}};
  // Has to come after exiftool, which rewrites the file and would give it a new modification time.
  ASSERT_EQ(utimensat(AT_FDCWD, jpg_.c_str(), then, 0), 0);
  Outcome o =
      Spawn(home(), {"--json", "-f", "webp", "--metadata", "nolocation",
                     "--keep-dates", "--max-size", "0.05K", "-o", out(), jpg_});
  EXPECT_EQ(o.status, 0) << o.err;
  std::vector<nlohmann::json> lines = JsonLines(o.out);
  ASSERT_EQ(lines.size(), 1u) << o.out;
  EXPECT_EQ(lines[0].value("overBudget", false), true) << o.out;
  // 0.05 * 1024 = 51.2, cut to 51 whole bytes.
  EXPECT_EQ(lines[0].value("budget", int64_t{0}), 51) << o.out;  // 0.05 KiB
  // No output fits into 51 bytes here; the file is written all the same and marked, and the run
  // still ends with 0.
  EXPECT_GT(lines[0].value("after", int64_t{0}), 51) << o.out;
  const std::string output = lines[0]["output"];
  struct stat st {};
  ASSERT_EQ(::stat(output.c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, 981173106);
  nlohmann::json tags = ExifTags(output);
  // The pair shows that "nolocation" is selective: the maker survives while the position is gone.
  // Checking the position alone would also pass if all metadata were lost.
  EXPECT_EQ(tags.value("IFD0:Make", ""), "Acme") << tags.dump();
  EXPECT_FALSE(tags.contains("GPS:GPSLatitude")) << tags.dump();

  // Within the budget: no mark.
  o = Spawn(home(),
            {"--json", "-f", "webp", "--max-size", "1M", "-o", out(), png_});
  lines = JsonLines(o.out);
  ASSERT_EQ(lines.size(), 1u) << o.out;
  // Within the budget both keys are left out, not written as false or 0, so a reader has to test
  // for their presence.
  EXPECT_FALSE(lines[0].contains("overBudget")) << o.out;
  EXPECT_FALSE(lines[0].contains("budget")) << o.out;

  // Each file's own line says it missed the budget, with both sizes (the
  // output's as the line gives it after the arrow); the run still succeeds.
  o = Spawn(home(),
            {"-f", "jpg", "--max-size", "300", "-o", out(), jpg_, png_});
  EXPECT_EQ(o.status, 0) << o.err;
  for (const std::string& source : {jpg_, png_}) {
    // The dots of the path are escaped to match literally. The \1 repeats the size caught after
    // the arrow, so the size in the budget message must be the same text; "300" without a unit
    // means bytes.
    const std::regex line(
        std::regex_replace(source, std::regex(R"([.])"), R"(\.)") +
        R"( -> \S+ \([^)]* -> ([0-9.]+ k?B), [-0-9.]+%\), )"
        R"(over the size budget: \1 > 300 B\n)");
    EXPECT_TRUE(std::regex_search(o.err, line)) << source << "\n" << o.err;
  }

  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--metadata", "some", jpg_},
        {"--max-size", "12X", jpg_},
        {"--max-size", "0", jpg_}}) {
    SCOPED_TRACE(::testing::PrintToString(args));
    o = Spawn(home(), args);
    EXPECT_EQ(o.status, 2) << o.err;
    // The first argument is the option itself, and the refusal has to name it; a limit of 0 is
    // refused like an unknown unit.
    EXPECT_THAT(o.err, HasSubstr(args[0]));
  }
}

}  // namespace
}  // namespace brevalo
