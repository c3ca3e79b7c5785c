// Replaced sources in overwrite mode: kept in the Trash or beside
// themselves, journalled, and restored by an undo after a restart.
#include "backend/originals/keeper.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "backend/image/image_test_util.h"
#include "backend/originals/journal.h"
#include "backend/originals/trash.h"
#include "support/temp_dir.h"

namespace brevalo::originals {
namespace {

namespace fs = std::filesystem;
using image::testutil::Services;
using testing::TempDir;
namespace testutil = image::testutil;

// GLib reads XDG_DATA_HOME once: the Trash of every test is this folder's.
TempDir& DataHome() {
  static TempDir dir;
  // Initialised after dir, so the path exists when the variable is set; being static, it runs once
  // per process.
  static const bool set = setenv("XDG_DATA_HOME", dir.path().c_str(), 1) == 0;
  (void)set;
  return dir;
}
// Initialising this constant calls DataHome() before main starts, so the variable is set before a
// test can make GLib read and keep another folder.
const bool kDataHomeSet = (DataHome(), true);

// Gives the Trash folder itself, or a path below it such as "files/a.jpg" when sub is given.
std::string Trash(const std::string& sub = "") {
  const fs::path root = DataHome().path() / "Trash";
  return (sub.empty() ? root : root / sub).string();
}

// A file manager in overwrite mode with a keeper over its configuration
// folder, and two JPEG sources that come out smaller.
struct OverwriteRun {
  explicit OverwriteRun(const std::string& choice) : keeper(store()) {
    s.manager->SetKeeper(&keeper);
    keeper.SetContext(&s.ctx);
    s.Change([&](config::App& app) {
      app.OverwriteTarget = true;
      app.Originals = choice;
    });
    for (const char* name : {"a", "b"}) {
      const std::string bytes = testutil::Jpeg(96, 64, 100);
      paths.push_back(s.Source(name + std::string(".jpg"), bytes));
      originals.push_back(bytes);
    }
  }
  localstore::LocalStore store() const {
    return localstore::LocalStore(s.conf_dir);
  }
  // Queues both sources under the ids "0" and "1" and converts them in one run. The comparison at
  // the end proves that the sources really changed; without it, a later restore check would also
  // pass if nothing had been replaced.
  void Convert() {
    int n = 0;
    for (const std::string& path : paths) {
      const std::string name = fs::path(path).stem();
      ASSERT_TRUE(s.manager->HandleFile(
          testutil::Describe(path, std::to_string(n++), name, "jpg")));
    }
    EXPECT_TRUE(s.manager->Convert().empty());
    for (size_t i = 0; i < paths.size(); ++i) {
      EXPECT_NE(TempDir::Read(paths[i]), originals[i]) << "not replaced";
    }
  }
  // Compares bytes, not pictures, so a re-encoded copy would not count as restored. The report is
  // const, so both lists must be present: operator[] cannot add a missing key to a const json.
  void ExpectRestored(const nlohmann::json& report) {
    EXPECT_EQ(report["failed"].size(), 0u) << report.dump();
    EXPECT_EQ(report["restored"].size(), paths.size()) << report.dump();
    for (size_t i = 0; i < paths.size(); ++i) {
      EXPECT_EQ(TempDir::Read(paths[i]), originals[i]) << paths[i];
    }
  }

  // Must stay declared before keeper: members are built in this order, and store(), which builds
  // the keeper, reads s.conf_dir.
  Services s;
  Keeper keeper;
  std::vector<std::string> paths;
  std::vector<std::string> originals;
};

TEST(Keeper, ChoiceOfTheSettingAndUndoAfterARestart) {
  struct Case {
    std::string choice;
    bool trash;   // the sources are in the Trash
    bool backup;  // the sources are hidden beside themselves
  };
  const Case cases[] = {
      {"trash", true, false},
      {"", true, false},  // a settings file from before the setting
      {"backup", false, true},
      {"replace", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("originals \"" + c.choice + "\"");
    // The Trash is shared by the whole process and each run uses the same names, so a file left by
    // the previous case would be taken for this one's.
    fs::remove_all(Trash());
    OverwriteRun run(c.choice);
    run.Convert();
    for (size_t i = 0; i < run.paths.size(); ++i) {
      const std::string base = fs::path(run.paths[i]).filename();
      // A missing file reads as "", so this also checks that nothing went to the Trash for the
      // other choices.
      EXPECT_EQ(TempDir::Read(Trash("files/" + base)),
                c.trash ? run.originals[i] : "");
      const std::string info =
          TempDir::Read(Trash("info/" + base + ".trashinfo"));
      if (c.trash) {
        EXPECT_NE(info.find("[Trash Info]\nPath=" + run.paths[i] + "\n"),
                  std::string::npos)
            << info;
        EXPECT_NE(info.find("DeletionDate="), std::string::npos) << info;
      } else {
        EXPECT_EQ(info, "");
      }
      // For a.jpg the hidden name is .a.jpg.brevalo-original, in the same folder.
      const std::string hidden = fs::path(run.paths[i]).parent_path() /
                                 ("." + base + ".brevalo-original");
      EXPECT_EQ(TempDir::Read(hidden), c.backup ? run.originals[i] : "");
    }

    // A restart: a new keeper reads the journal of the folder.
    Keeper restarted(run.store());
    // The first keeper is still alive, but this one shares just the folder with it, so the count
    // can come from nowhere but the stored journal.
    const nlohmann::json last = restarted.LastRun();
    // With "replace" no copy is kept, so there is no run to undo and the sources stay converted.
    if (c.choice == "replace") {
      EXPECT_EQ(last["count"], 0);
      EXPECT_EQ(restarted.UndoLastRun()["restored"].size(), 0u);
      continue;
    }
    EXPECT_EQ(last["count"], 2);
    EXPECT_EQ(last["backups"], c.backup ? 2 : 0);
    EXPECT_EQ(last["noTrash"], 0);
    EXPECT_GT(last["time"].get<int64_t>(), 0);
    run.ExpectRestored(restarted.UndoLastRun());
    std::set<std::string> left;
    for (const auto& entry : fs::directory_iterator(run.s.src_dir)) {
      left.insert(entry.path().filename());
    }
    // Comparing the whole folder shows that the undo left no hidden backup behind.
    EXPECT_EQ(left, (std::set<std::string>{".keep", "a.jpg", "b.jpg"}));
    if (c.trash) {
      // Both halves of the Trash item must go: the record in info and the content in files.
      EXPECT_FALSE(fs::exists(Trash("info/a.jpg.trashinfo")));
      EXPECT_FALSE(fs::exists(Trash("files/a.jpg")));
    }
    // Undone once: nothing is left to undo.
    EXPECT_EQ(restarted.LastRun()["count"], 0);
    EXPECT_EQ(restarted.UndoLastRun()["restored"].size(), 0u);
  }
}

TEST(Keeper, AnOutputFolderThatIsTheSourcesOwnKeepsTheSourceToo) {
  fs::remove_all(Trash());
  OverwriteRun run("trash");
  // Overwriting is off, but the output folder is the source's own, so a.jpg is still written over
  // a.jpg. Keeping the source has to depend on where the output lands, not on the setting alone.
  run.s.Change([&](config::App& app) {
    app.OverwriteTarget = false;
    app.OutDir = run.s.src_dir;
  });
  run.Convert();
  EXPECT_EQ(TempDir::Read(Trash("files/a.jpg")), run.originals[0]);
  run.ExpectRestored(run.keeper.UndoLastRun());
}

TEST(Keeper, WithoutATrashTheSourceIsKeptBesideItselfAndSaidSo) {
  // A Trash that cannot be made: its folder is a file.
  fs::remove_all(Trash());
  // A plain file at this path stops the Trash folder from being created.
  std::ofstream(Trash()) << "not a folder";
  OverwriteRun run("trash");
  run.Convert();
  fs::remove(Trash());
  for (size_t i = 0; i < run.paths.size(); ++i) {
    const fs::path path(run.paths[i]);
    EXPECT_EQ(
        TempDir::Read(path.parent_path() /
                      ("." + path.filename().string() + ".brevalo-original")),
        run.originals[i]);
  }
  EXPECT_TRUE(run.s.ctx.HasLogPrefix(shell::LogLevel::kWarning,
                                     "trash " + run.paths[0] + ": "));
  // Both sources fell back to a backup, so the journal and the running keeper count 2 refusals
  // each.
  EXPECT_EQ(run.keeper.LastRun()["noTrash"], 2);
  EXPECT_EQ(run.keeper.TrashRefused(), 2);
  run.ExpectRestored(run.keeper.UndoLastRun());
}

TEST(Keeper, ARunThatReplacesNothingKeepsTheUndoOfTheLastOne) {
  fs::remove_all(Trash());
  OverwriteRun run("trash");
  run.Convert();
  // With overwriting off, c.jpg is converted without replacing its source. That run must not empty
  // the journal, so the count stays at the 2 files of the run before.
  run.s.Change([](config::App& app) { app.OverwriteTarget = false; });
  const std::string other = run.s.Source("c.jpg", testutil::Jpeg(32, 32));
  ASSERT_TRUE(
      run.s.manager->HandleFile(testutil::Describe(other, "9", "c", "jpg")));
  EXPECT_TRUE(run.s.manager->Convert().empty());
  EXPECT_EQ(run.keeper.LastRun()["count"], 2);
  run.ExpectRestored(run.keeper.UndoLastRun());
}

// The journal ends up with four entries: a.jpg is restorable, b.jpg and x.jpg have lost their
// copies, and y.jpg was never moved. One undo must handle them all and report each loss without
// stopping at it.
TEST(Keeper, UndoSaysWhatItCouldNotRestore) {
  fs::remove_all(Trash());
  OverwriteRun run("trash");
  run.Convert();
  // Emptied from the Trash by hand; another backup deleted.
  fs::remove(Trash("files/b.jpg"));
  Journal journal = LoadJournal(run.store());
  ASSERT_EQ(journal.entries.size(), 2u);
  // Source() writes the file and returns its path; the file is removed again below, so the journal
  // names a backup that is gone.
  const std::string gone = run.s.Source(".x.jpg.brevalo-original", "x");
  const std::string x = run.s.Source("x.jpg", "replaced x");
  fs::remove(gone);
  journal.entries.push_back({x, "backup", gone, 1, 1, 1});
  // A crash after the journal was written and before the move: the source
  // is still in place.
  const std::string y = run.s.Source("y.jpg", "original y");
  const FileId id = *IdOf(y);
  // The device and inode are those of the file still in place, and 10 is the length of "original
  // y". The undo can thus recognise the source and count it as restored although the Trash has no
  // copy.
  journal.entries.push_back(
      {y, "trash", "", int64_t(id.device), int64_t(id.inode), 10});
  ASSERT_TRUE(StoreJournal(run.store(), journal));

  // A new keeper is needed to read the journal as extended above, since the entries were added
  // behind the back of run.keeper.
  const nlohmann::json report = Keeper(run.store()).UndoLastRun();
  const std::string b = run.paths[1];
  // Both lists follow the order of the journal: a.jpg before y.jpg here, b.jpg before x.jpg below.
  EXPECT_EQ(report["restored"], nlohmann::json::array({run.paths[0], y}))
      << report.dump();
  EXPECT_EQ(
      report["failed"],
      nlohmann::json::array(
          {{{"cause", "it is not in the Trash"}, {"path", b}},
           {{"cause", "the backup " + gone + " is missing"}, {"path", x}}}))
      << report.dump();
  EXPECT_EQ(TempDir::Read(run.paths[0]), run.originals[0]);
  EXPECT_EQ(TempDir::Read(y), "original y");
}

TEST(Keeper, ChoiceParsing) {
  EXPECT_EQ(ParseChoice("backup"), Choice::kBackup);
  EXPECT_EQ(ParseChoice("replace"), Choice::kReplace);
  // Matching is exact, so "Replace" with a capital is unknown, and unknown texts fall back to the
  // Trash, the choice that keeps the source.
  for (const char* value : {"trash", "", "Replace", "bogus"}) {
    EXPECT_EQ(ParseChoice(value), Choice::kTrash) << value;
  }
}

}  // namespace
}  // namespace brevalo::originals
