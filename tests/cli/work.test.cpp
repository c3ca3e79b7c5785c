// brevalo-cli as a unit of work for batch engines: work lists, shards run
// side by side by GNU parallel into one output tree, skipping what is done,
// resuming a killed shard, and the bad input of each.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "backend/image/image_test_util.h"
#include "cli/cli_process.h"
#include "support/temp_dir.h"

namespace brevalo {
namespace {

namespace fs = std::filesystem;
using cli_test::JsonLines;
using cli_test::Outcome;
using cli_test::Spawn;
using ::testing::HasSubstr;
using testing::TempDir;

std::vector<std::string> Files(const fs::path& dir) {
  std::vector<std::string> names;
  // An output folder that was never made counts as empty, so tests can compare with an empty list
  // after a run that wrote nothing.
  if (!fs::exists(dir)) return names;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    // A killed run may leave its hidden temporaries; they are no outputs.
    if (e.is_regular_file() && !e.path().filename().string().starts_with(".")) {
      names.push_back(fs::relative(e.path(), dir));
    }
  }
  // Directory iteration has no fixed order; sorting lets tests compare the result with a literal
  // list.
  std::ranges::sort(names);
  return names;
}

// Nanoseconds, so that a file written again within the same second still shows a new time. A file
// that cannot be read by stat gives -1.
int64_t MtimeNs(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return -1;
  return st.st_mtim.tv_sec * int64_t{1'000'000'000} + st.st_mtim.tv_nsec;
}

// The status of each source path in JSON lines.
std::map<std::string, std::string> StatusByPath(
    const std::vector<nlohmann::json>& lines) {
  std::map<std::string, std::string> status;
  // A second line for the same path replaces the first, so the size of the map counts distinct
  // sources, not lines.
  for (const auto& line : lines) status[line["path"]] = line["status"];
  return status;
}

class BrevaloCliWork : public ::testing::Test {
 protected:
  // Runs that also pass home() as their third argument name sources and lists relative to this
  // folder.
  std::string home() const { return dir_.path(); }
  std::string out() const { return dir_.file("out"); }
  TempDir dir_;
};

// 400 tiny pictures in 10 folders; returns their paths.
std::set<std::string> Catalogue(const TempDir& dir) {
  // Every file holds the same bytes, so the sources differ only in their paths.
  const std::string png = image::testutil::Png(16, 16);
  std::set<std::string> sources;
  for (int d = 0; d < 10; ++d) {
    for (int f = 0; f < 40; ++f) {
      sources.insert(dir.Write(
          "in/d" + std::to_string(d) + "/f" + std::to_string(f) + ".png", png));
    }
  }
  return sources;
}

// The stages build on each other: the logs of the first run fill by_shard, which later gives the
// expected count of the dry run and the full file list of the shard that is killed. A change to
// the first run therefore changes what the later stages check.
TEST_F(BrevaloCliWork, FourShardsTakeEveryFileOnceAndAKilledShardResumes) {
  const std::set<std::string> sources = Catalogue(dir_);
  const std::string logs = dir_.file("logs");
  fs::create_directories(logs);
  // GNU parallel puts 0 to 3 in place of each {}, in the shard as in the log name, and runs the
  // line through a shell, which makes the redirection work. Its own -j4 runs the four shards at
  // once, while the inner -j1 belongs to the cli. Its exit status is 0 only if every shard
  // succeeded.
  auto run_shards = [&](const std::string& out_dir, const std::string& tag) {
    return Spawn(home(),
                 {"--will-cite", "-j4",
                  std::string(cli_test::kCli) +
                      " --json --no-stats -j1 --skip-unchanged -f webp"
                      " --shard {}/4 -o " +
                      out_dir + " " + dir_.file("in") + " > " + logs + "/" +
                      tag + "{}.jsonl",
                  ":::", "0", "1", "2", "3"},
                 "/", "/usr/bin/parallel");
  };
  auto read_log = [&](const std::string& name) {
    return JsonLines(TempDir::Read(logs + "/" + name));
  };

  Outcome o = run_shards(out(), "a");
  ASSERT_EQ(o.status, 0) << o.err;
  std::map<std::string, int> taken;
  std::map<int, std::vector<std::string>> by_shard;
  for (int k = 0; k < 4; ++k) {
    for (const auto& line : read_log("a" + std::to_string(k) + ".jsonl")) {
      EXPECT_EQ(line["status"], "ok") << line.dump();
      EXPECT_EQ(line["shard"], std::to_string(k) + "/4");
      ++taken[line["path"]];
      by_shard[k].push_back(line["path"]);
    }
    // An even split would be 100 files a shard. The split need not be even, so the bound only
    // catches a badly uneven one.
    EXPECT_GT(by_shard[k].size(), 40u) << "shard " << k << " is starved";
  }
  // Equal counts, every path known and every path taken once together prove that the shards cover
  // the sources without gaps or overlaps.
  ASSERT_EQ(taken.size(), sources.size());
  for (const auto& [path, times] : taken) {
    EXPECT_TRUE(sources.contains(path)) << path;
    EXPECT_EQ(times, 1) << path;
  }
  EXPECT_EQ(Files(out()).size(), 400u);

  // The same shard from a list in another order takes the same files.
  std::vector<std::string> entries;
  for (const std::string& path : sources) {
    // Inserting at the front reverses the sorted order. The paths also become relative to home(),
    // the form in which the dry run over "in" names them.
    entries.insert(entries.begin(), fs::relative(path, home()));
  }
  {
    std::ofstream list(dir_.file("list.txt"));
    for (const std::string& e : entries) list << e << "\n";
  }
  Outcome by_arg = Spawn(
      home(), {"--dry-run", "--shard", "1/4", "-f", "webp", "-o", out(), "in"},
      home());
  Outcome by_list = Spawn(home(),
                          {"--dry-run", "--shard", "1/4", "-f", "webp", "-o",
                           out(), "--files-from", "list.txt"},
                          home());
  ASSERT_EQ(by_arg.status, 0) << by_arg.err;
  ASSERT_EQ(by_list.status, 0) << by_list.err;
  auto lines = [](const std::string& text) {
    // A multiset ignores the order of the lines but still counts a line printed twice.
    std::multiset<std::string> set;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) set.insert(line);
    return set;
  };
  EXPECT_EQ(lines(by_arg.out), lines(by_list.out));
  EXPECT_EQ(lines(by_arg.out).size(), by_shard[1].size());

  // Run again: every file of every shard is skipped.
  o = run_shards(out(), "b");
  ASSERT_EQ(o.status, 0) << o.err;
  // The total matters as well as each status: with empty logs the inner loop would check nothing
  // and pass.
  size_t skipped = 0;
  for (int k = 0; k < 4; ++k) {
    for (const auto& line : read_log("b" + std::to_string(k) + ".jsonl")) {
      EXPECT_EQ(line["status"], "skipped") << line.dump();
      ++skipped;
    }
  }
  EXPECT_EQ(skipped, 400u);

  // Shard 2 into a fresh tree, killed mid-run: its JSON lines go into a
  // one-page pipe that nobody reads, so it cannot finish; once some files
  // are reported it is killed.
  const std::string fresh = dir_.file("fresh");
  int pipe_fds[2];
  ASSERT_EQ(pipe2(pipe_fds, O_CLOEXEC), 0);
  // A pipe of the usual larger size might take the whole report and let the shard finish before
  // the kill.
  ASSERT_GT(fcntl(pipe_fds[1], F_SETPIPE_SZ, 4096), 0);
  int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  {
    cli_test::Background shard(
        home(),
        {"--json", "--no-stats", "-j1", "--skip-unchanged", "-f", "webp",
         "--shard", "2/4", "-o", fresh, dir_.file("in")},
        pipe_fds[1], null);
    // The test's own copy of the write end must go. While it is open, the read loop after the kill
    // would never see the end of the data and would hang.
    close(pipe_fds[1]);
    ASSERT_TRUE(cli_test::WaitFor([&] {
      int queued = 0;
      // FIONREAD tells how much is queued without taking it out. Reading here would make room in
      // the pipe and let the shard run on. Half a page is enough to hold some complete lines.
      return ioctl(pipe_fds[0], FIONREAD, &queued) == 0 && queued >= 2048;
    })) << "the shard reported nothing";
    shard.Signal(SIGKILL);
    // Wait returns -1 here because the process ended by a signal and so has no exit status of its
    // own.
    EXPECT_EQ(shard.Wait(), -1);
  }
  close(null);
  std::string reported;
  char buffer[4096];
  for (ssize_t n; (n = read(pipe_fds[0], buffer, sizeof buffer)) > 0;) {
    reported.append(buffer, n);
  }
  close(pipe_fds[0]);
  // If there is no newline at all, rfind gives npos, npos + 1 wraps to 0 and the whole text is
  // erased; the check for an empty set then fails the test.
  reported.erase(reported.rfind('\n') + 1);  // a line cut short
  std::set<std::string> done_before;
  for (const auto& line : JsonLines(reported)) done_before.insert(line["path"]);
  ASSERT_FALSE(done_before.empty());
  // The kill has to land in mid-run. With nothing or everything reported, the second run would
  // show nothing about resuming.
  ASSERT_LT(done_before.size(), by_shard[2].size());
  std::map<std::string, int64_t> times_before;
  for (const std::string& name : Files(fresh)) {
    times_before[name] = MtimeNs(fresh + "/" + name);
  }
  // Gives the output's path below the output folder, in the form Files() returns: a source ending
  // in "in/d3/f7.png" becomes "in/d3/f7.webp".
  auto output_of = [](const std::string& path) {
    return "in/" + fs::path(path).parent_path().filename().string() + "/" +
           fs::path(path).stem().string() + ".webp";
  };
  // A shard whose report is blocked still converts: the files it had not
  // written when it was killed are what the second run must convert.
  size_t unwritten = 0;
  for (const std::string& path : by_shard[2]) {
    // Adds 1 for each source of the shard with no output under its final name; hidden temporaries
    // do not count because Files() leaves them out.
    unwritten += !times_before.contains(output_of(path));
  }

  // The shard and settings are the same as in the killed run. Other settings would make finished
  // files convert again.
  o = Spawn(home(), {"--json", "--no-stats", "-j1", "--skip-unchanged", "-f",
                     "webp", "--shard", "2/4", "-o", fresh, dir_.file("in")});
  ASSERT_EQ(o.status, 0) << o.err;
  std::map<std::string, std::string> status = StatusByPath(JsonLines(o.out));
  ASSERT_EQ(status.size(), by_shard[2].size());
  size_t converted = 0;
  for (const std::string& path : by_shard[2]) {
    SCOPED_TRACE(path);
    const std::string output = output_of(path);
    if (done_before.contains(path)) {
      // Reported before the kill: done, and not written again.
      EXPECT_EQ(status[path], "skipped");
      // An unchanged time shows that the file was not rewritten, which the status alone would not
      // prove. Had the output been missing before, the map would give 0 and the comparison would
      // fail.
      EXPECT_EQ(MtimeNs(fresh + "/" + output), times_before[output]);
    } else {
      // The kill may have come after the output was done but before its line reached the pipe, so
      // either answer is right for a file that was not reported.
      EXPECT_THAT(status[path], ::testing::AnyOf("ok", "skipped"));
    }
    converted += status[path] == "ok";
  }
  // A lower bound, not an equality: an output that was already there but not accepted as finished
  // may be converted once more.
  EXPECT_GE(converted, unwritten);
  // One output for each source of the shard, with nothing left under another visible name.
  EXPECT_EQ(Files(fresh).size(), by_shard[2].size())
      << ::testing::PrintToString(Files(fresh));
}

TEST_F(BrevaloCliWork, SkipsOnlyOutputsOfTheSameSourceAndSettings) {
  const std::string source =
      dir_.Write("in/p.png", image::testutil::Png(40, 30));
  const std::string main = out() + "/p.webp";
  // The usual -s 20x20 adds this second output beside the main one, and a skip has to account for
  // both.
  const std::string variant = out() + "/p-20x20.webp";
  struct Step {
    std::string what;
    std::function<void()> change;
    std::vector<std::string> extra;  // options besides the usual
    std::string status;
  };
  // Each change follows a run that skipped, so it alone makes the difference.
  const Step steps[] = {
      {"first run", [] {}, {}, "ok"},
      {"same settings", [] {}, {}, "skipped"},
      {"changed quality", [] {}, {"-q", "60"}, "ok"},
      {"same changed quality", [] {}, {"-q", "60"}, "skipped"},
      {"back to the first quality", [] {}, {}, "ok"},
      {"again", [] {}, {}, "skipped"},
      {"changed source",
       [&] { dir_.Write("in/p.png", image::testutil::Png(30, 40)); },
       {},
       "ok"},
      {"again", [] {}, {}, "skipped"},
      {"missing variant", [&] { fs::remove(variant); }, {}, "ok"},
      {"again", [] {}, {}, "skipped"},
      {"output cut short",
       [&] { fs::resize_file(main, fs::file_size(main) / 2); },
       {},
       "ok"},
      {"again", [] {}, {}, "skipped"},
      {"another variant size", [] {}, {"-s", "10x10"}, "ok"},
  };
  // The output folder is kept from step to step, so the order of the table is part of the test.
  // "same settings", for example, is skipped only because "first run" wrote just before it.
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    // The source first: -s takes every value up to the next option.
    std::vector<std::string> args = {
        source, "--json", "--no-stats", "--skip-unchanged",
        "-f",   "webp",   "-o",         out()};
    args.insert(args.end(), step.extra.begin(), step.extra.end());
    // A step with its own -s replaces the usual size instead of adding to it, so the last step
    // asks for 10x10 alone.
    if (std::ranges::find(step.extra, "-s") == step.extra.end()) {
      args.insert(args.end(), {"-s", "20x20"});
    }
    Outcome o = Spawn(home(), args);
    ASSERT_EQ(o.status, 0) << o.err;
    auto lines = JsonLines(o.out);
    // The main picture and its variant share one line, since a line stands for a source and not
    // for an output.
    ASSERT_EQ(lines.size(), 1u) << o.out;
    EXPECT_EQ(lines[0]["status"], step.status);
    if (step.status == "skipped") {
      EXPECT_EQ(lines[0]["output"], main);
      EXPECT_THAT(o.err, HasSubstr("1 unchanged"));
    }
  }
  // The source still holds the 30 by 40 picture that the "changed source" step wrote, so none of
  // the runs wrote over it.
  EXPECT_EQ(TempDir::Read(source), image::testutil::Png(30, 40));
}

// Every run stamps what it writes, so a skipping run trusts an earlier run
// made without that option, on either route.
TEST_F(BrevaloCliWork, ASkippingRunTrustsAnEarlierPlainRun) {
  dir_.Write("in/a.png", image::testutil::Png(40, 30));
  dir_.Write("in/sub/b.jpg", image::testutil::Jpeg(40, 30));
  const std::vector<std::vector<std::string>> routes = {
      {"-s", "20x20"}, {"--vips", "/usr/bin/vips"}};
  for (const auto& route : routes) {
    SCOPED_TRACE(route[0]);
    // Each route starts without outputs. Otherwise files from the first route would still be there
    // when the second makes its plain run.
    fs::remove_all(out());
    for (const char* status : {"ok", "skipped"}) {
      std::vector<std::string> args = {
          dir_.file("in"), "--json", "--no-stats", "-f", "webp", "-o", out()};
      args.insert(args.end(), route.begin(), route.end());
      // Only the second run gets the option. The std::string makes this a comparison of text; two
      // char pointers would be compared by address.
      if (status == std::string("skipped")) args.push_back("--skip-unchanged");
      Outcome o = Spawn(home(), args);
      ASSERT_EQ(o.status, 0) << o.err;
      auto lines = JsonLines(o.out);
      ASSERT_EQ(lines.size(), 2u) << o.out;
      for (const auto& line : lines) EXPECT_EQ(line["status"], status) << line;
    }
  }
}

TEST_F(BrevaloCliWork, InPlaceOverItsOwnSourceIsSkippedOnceDone) {
  const std::string source =
      dir_.Write("in/p.png", image::testutil::Png(40, 30));
  // The output goes over the source, so the first run changes the very file the second one
  // examines. The second must still see it as done and not encode it again.
  for (const char* status : {"ok", "skipped"}) {
    Outcome o = Spawn(home(), {"--json", "--no-stats", "--skip-unchanged", "-f",
                               "png", "--in-place", source});
    ASSERT_EQ(o.status, 0) << o.err;
    auto lines = JsonLines(o.out);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["status"], status);
  }
}

// A file system without extended attributes keeps the stamp in a hidden
// file beside the output, which a walk of that folder leaves out.
TEST_F(BrevaloCliWork, StampsGoBesideTheOutputWhereAttributesAreNotKept) {
  const std::string mount_point = dir_.file("ramfs");
  fs::create_directories(mount_point);
  // Mounting needs privileges that an ordinary user lacks, so the test is skipped there instead of
  // failing.
  if (mount("ramfs", mount_point.c_str(), "ramfs", 0, nullptr) != 0) {
    GTEST_SKIP() << "cannot mount a ramfs here: " << std::strerror(errno);
  }
  // The destructor also runs when an ASSERT returns early. It comes before dir_ is destroyed, so
  // the mount is gone by then, and MNT_DETACH lets it go even while something still uses it.
  struct Unmount {
    std::string path;
    ~Unmount() { umount2(path.c_str(), MNT_DETACH); }
  } unmount{mount_point};
  const std::string source =
      dir_.Write("in/p.png", image::testutil::Png(40, 30));
  const std::string target = mount_point + "/out";
  for (const char* status : {"ok", "skipped"}) {
    Outcome o = Spawn(home(), {"--json", "--no-stats", "--skip-unchanged", "-f",
                               "webp", "-o", target, source});
    ASSERT_EQ(o.status, 0) << o.err;
    auto lines = JsonLines(o.out);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["status"], status);
  }
  // The stamp's name is a dot, the output's full name and a suffix, so "p.webp" has
  // ".p.webp.brevalo-stamp" beside it.
  EXPECT_TRUE(fs::exists(target + "/.p.webp.brevalo-stamp"));
  Outcome walk = Spawn(home(), {"--dry-run", "-f", "png", "-o", out(), target});
  // The whole of standard output is compared, so a stamp taken as a source would show up as an
  // extra line. The walked folder's own name, "out", is kept below the output folder.
  EXPECT_EQ(walk.out, target + "/p.webp -> " + out() + "/out/p.png\n");
}

TEST_F(BrevaloCliWork, ListsAndTheirBadInput) {
  const std::string png = image::testutil::Png(16, 16);
  dir_.Write("in/a.png", png);
  // A line-based list would split this name in two, so only the list with NUL separators can carry
  // it.
  dir_.Write("in/two\nlines.png", png);
  const std::string missing = dir_.file("in/missing.png");
  {
    // The length is given because a string made from the bare literal would stop at the first NUL.
    // It is 8 + 1 for "in/a.png" and its NUL, then 16 + 1 for the second name, 26 in all.
    std::ofstream(dir_.file("nul.list"))
        << std::string("in/a.png\0in/two\nlines.png\0", 26);
    std::ofstream(dir_.file("lines.list")) << "in/a.png\n\n" << missing << "\n";
  }
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;               // in standard error
    std::vector<std::string> outputs;  // below out()
  };
  // Status 0 means every file was converted, 1 that some file failed while the rest went on, and 2
  // that the arguments or the list were refused. Shards count from 0, so 4/4 is out of range where
  // 3/4 would be the last.
  const Case cases[] = {
      {{"-0", "--files-from", "nul.list"},
       0,
       "2 of 2 files converted",
       {"in/a.webp", "in/two\nlines.webp"}},
      {{"--files-from", "lines.list"},
       1,
       "failed: " + missing + ": stat: No such file or directory",
       {"in/a.webp"}},
      {{"--files-from", "nowhere.list"},
       2,
       "list nowhere.list: No such file or directory",
       {}},
      {{"--files-from", "nul.list", "--shard", "4/4"}, 2, "not a shard", {}},
      {{"--shard", "1/0", "in"}, 2, "not a shard", {}},
      {{"--shard", "-1/4", "in"}, 2, "not a shard", {}},
      {{"--shard", "1", "in"}, 2, "not a shard", {}},
      {{"--shard", "a/b", "in"}, 2, "not a shard", {}},
      {{"--shard", "1/4x", "in"}, 2, "not a shard", {}},
      {{"--watch", "nowhere"},
       2,
       "watch nowhere: No such file or directory",
       {}},
      {{"--watch", "in/a.png"}, 2, "watch in/a.png: not a folder", {}},
      {{"--watch", "in", "--files-from", "lines.list"}, 2, "excludes", {}},
      {{"--watch", "in", "--shard", "0/2"}, 2, "excludes", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    std::vector<std::string> args = {"--no-stats", "-f", "webp", "-o", out()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Outcome o = Spawn(home(), args, home());
    EXPECT_EQ(o.status, c.status) << o.err;
    EXPECT_THAT(o.err, HasSubstr(c.message));
    // For the refused command lines the expected list is empty, which shows that they stop before
    // writing any output.
    EXPECT_EQ(Files(out()), c.outputs);
    // Outputs of one case would otherwise be counted in the next.
    fs::remove_all(out());
  }

  // "-" reads the list from standard input, alongside a path argument.
  Outcome o =
      Spawn(home(),
            {"-c", "printf 'in/a.png\\n' | " + std::string(cli_test::kCli) +
                       " --no-stats -f jpg -o out --files-from - "
                       "in/two*"},
            home(), "/bin/sh");
  EXPECT_EQ(o.status, 0) << o.err;
  // The entry from the list keeps its folder, giving "in/a.jpg". The file named as an argument,
  // which the shell expands from in/two*, goes straight into the output folder.
  EXPECT_EQ(Files(out()),
            (std::vector<std::string>{"in/a.jpg", "two\nlines.jpg"}));
}

}  // namespace
}  // namespace brevalo
