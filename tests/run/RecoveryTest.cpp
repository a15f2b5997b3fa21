// What a run does with what an interrupted maintenance left: hand-made leftovers on a
// temporary drive, the record that a crash would have left beside them, and a whole run over
// them. Also the record itself, and the refusal of sibling names the program did not make.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>

#include "platform/core/ErrorNumber.h"
#include "platform/files/DurableFile.h"
#include "platform/files/HostFaults.h"
#include "platform/files/SlotFile.h"
#include "platform/toolkit/DoEvents.h"
#include "run/FileRecovery.h"
#include "run/MaintenanceRecord.h"
#include "tests/run/DatabaseKinds.h"
#include "tests/run/RunFixture.h"

namespace quorrel::test {
namespace {

namespace fs = std::filesystem;
using Entry = MaintenanceRecord::Entry;
using Step = MaintenanceRecord::Step;

// The log of one maintenance without errors: six rows, in the order of the steps. The misspelled
// words are part of the text that is compared, so correcting them here alone makes the tests fail.
std::vector<LogRow> OkRows(const std::string& name) {
  return {{name, "Repair", "Ok"},
          {name, "Compact file into new file with APB extenstion", "Ok"},
          {name, "Rename orignal as .CRB", "Ok"},
          {name, "Rename new file to orginal file name", "Ok"},
          {name, "Delete backup file with CRB extenstion", "Ok"},
          {name, "Delete backup file with RVB extenstion", "Ok"}};
}

constexpr const char* kListed = "Q:\\data\\f.mdb";
// Ends in the dot, so that a suffix can be put straight after it: the stem and "RVB" give
// Q:\data\f.RVB.
constexpr const char* kStem = "Q:\\data\\f.";

class Recovery : public RunTest {
 public:
  // Takes a name inside data\, as Database() does, whereas Host() takes a path from the root of
  // the drive. The same file is "f.APB" here and "data/f.APB" there.
  void Write(const std::string& name, const std::string& text) {
    fixture_.Drive().WriteFile("data/" + name, text);
  }
  fs::path Host(const std::string& name) { return fixture_.Drive().HostPath(name); }
  // A sound database of `rows` rows under data\`name`.
  void Database(const std::string& name, int rows) {
    fixture_.Drive().MakeDirectory("data");
    MakeRollbackDatabase(Host("data/" + name), rows);
  }
  // An entry as a run that died would leave it: still under way, with `done` as the last step
  // known to be complete. The siblings carry device 0 and inode 0, for they are only announced by
  // suffix and not yet tied to a file on disk.
  static Entry Interrupted(Step done, std::vector<const char*> siblings = {"RVB", "APB", "CRB"}) {
    Entry entry;
    entry.listedName = kListed;
    entry.fileStem = kStem;
    entry.underWay = true;
    entry.done = done;
    for (const char* suffix : siblings)
      entry.siblings.push_back({suffix, 0, 0});
    return entry;
  }
  MaintenanceRecord Record() { return MaintenanceRecord::InProgramDirectory(); }
  // Every name in data\ but f.mdb itself: siblings, journals, temporaries.
  std::vector<std::string> Leftovers() {
    std::vector<std::string> names;
    for (const auto& item : fs::directory_iterator(Host("data"))) {
      const std::string name = item.path().filename().native();
      // f.mdb-journal is not excepted, so a journal left beside the listed file counts as a
      // leftover. The .keep file and names beginning with "other" are the tests' own and do not
      // count.
      if (name != "f.mdb" && name != ".keep" && !name.starts_with("other"))
        names.push_back(name);
    }
    // A directory iterator gives names in no set order; sorted, the list can be compared as a
    // whole.
    std::sort(names.begin(), names.end());
    return names;
  }
};

// What the listed name must hold after the run, told by its row count.
struct LeftoverCase {
  const char* name;
  std::function<void(Recovery&)> make;  // files on disk
  Entry entry;                          // the record a crash left
  // The files of a case have different row counts, so the count tells which file ended under the
  // listed name. With 100 rows in f.APB, 200 in f.CRB and 300 in f.RVB, finding 200 means that the
  // set-aside file was put back.
  std::int64_t rows;                    // rows under the listed name afterwards
};

class RecoveryOfLeftovers : public Recovery, public ::testing::WithParamInterface<LeftoverCase> {
 protected:
  // Runs over the list of the one file with the record as the crash left it.
  void ExpectPutRightThenMaintained() {
    const LeftoverCase& c = GetParam();
    List(kListed);
    BindData1();

    Run();

    const std::vector<LogRow> rows = LogRows();
    // One row for the recovery and the six of OkRows(): the file is put right first and then
    // maintained in the same run.
    ASSERT_EQ(rows.size(), 7u);
    EXPECT_EQ(rows[0].fileName, kListed);
    EXPECT_TRUE(rows[0].action.starts_with("Recovery: found an interrupted maintenance"))
        << rows[0].action;
    EXPECT_EQ(rows[0].outcome, "Ok");
    EXPECT_EQ(std::vector<LogRow>(rows.begin() + 1, rows.end()), OkRows(kListed));
    // The maintenance that follows the recovery keeps the number of rows, so the count still shows
    // which file the recovery chose.
    EXPECT_EQ(SoundRows(Host("data/f.mdb")), c.rows);
    EXPECT_EQ(Leftovers(), std::vector<std::string>{});
    EXPECT_TRUE(Record().Load().empty());
  }
};

TEST_P(RecoveryOfLeftovers, PutsTheFileRightThenMaintainsItAndLeavesNothing) {
  GetParam().make(*this);
  Record().Save({GetParam().entry});
  ExpectPutRightThenMaintained();
}

// A crash under the version before the slots left the record as its text alone in the file:
// the same recovery, and the record is of slots afterwards.
TEST_P(RecoveryOfLeftovers, FromTheRecordOfTheEarlierLayoutToo) {
  GetParam().make(*this);
  // Written as bare text past Save(), which would lay the record out in slots. Reading it must
  // work without the slots, and the check at the end shows that the run wrote the file anew in the
  // present layout.
  fixture_.Drive().WriteFile("Quorrel/Maintenance.rec",
                             MaintenanceRecord::Format({GetParam().entry}));
  ExpectPutRightThenMaintained();
  EXPECT_EQ(platform::SlotFile::Read(Record().File()).kind, platform::SlotFile::Kind::kSlots);
}

INSTANTIATE_TEST_SUITE_P(
    States, RecoveryOfLeftovers,
    ::testing::Values(LeftoverCase{"MissingListedNamePutsBackTheCompactedFile",
                                   [](Recovery& r) {
                                     // All three candidates are sound databases. The record says
                                     // that the compaction was completed, so the compacted file
                                     // comes before the set-aside file and the backup copy.
                                     r.Database("f.APB", 100);
                                     r.Database("f.CRB", 200);
                                     r.Database("f.RVB", 300);
                                   },
                                   Recovery::Interrupted(Step::kCompacted), 100},
                      LeftoverCase{"AnUnfinishedCompactionIsPassedOverForTheSetAsideFile",
                                   [](Recovery& r) {
                                     // The same three files as in the case before, but the record
                                     // stops at kCopied. The file f.APB would open as a sound
                                     // database here and is still passed over, because the
                                     // recorded step decides whether it counts as complete.
                                     r.Database("f.APB", 100);
                                     r.Database("f.CRB", 200);
                                     r.Database("f.RVB", 300);
                                   },
                                   Recovery::Interrupted(Step::kCopied), 200},
                      LeftoverCase{"ADamagedCompactedFileIsPassedOverForTheSetAsideFile",
                                   [](Recovery& r) {
                                     // The record calls the compaction complete, but these 8192
                                     // bytes are no database. The step alone is therefore not
                                     // enough: the file is examined too, and the choice falls to
                                     // the next candidate, with 200 rows.
                                     r.Write("f.APB", std::string(8192, 'x'));
                                     r.Database("f.CRB", 200);
                                     r.Database("f.RVB", 300);
                                   },
                                   Recovery::Interrupted(Step::kCompacted), 200},
                      LeftoverCase{"OnlyACompleteBackupCopyLeftIsPutBack",
                                   [](Recovery& r) { r.Database("f.RVB", 300); },
                                   Recovery::Interrupted(Step::kCopied), 300},
                      LeftoverCase{"AStrayCompactedFileWithItsJournalGoes",
                                   [](Recovery& r) {
                                     // The listed name still holds a sound file, so nothing is put
                                     // back: its 400 rows stay, and f.APB goes together with the
                                     // journal beside it.
                                     r.Database("f.mdb", 400);
                                     r.Database("f.APB", 100);
                                     r.Write("f.APB-journal", std::string(512, 'j'));
                                     r.Database("f.RVB", 300);
                                   },
                                   Recovery::Interrupted(Step::kCopied), 400},
                      LeftoverCase{"ASetAsideFileAfterTheSwapGoes",
                                   [](Recovery& r) {
                                     // The state after both renames: the compacted file has the
                                     // listed name and the former original is f.CRB. The expected
                                     // 100 rows show that the set-aside file is deleted, not put
                                     // back over the new one.
                                     r.Database("f.mdb", 100);
                                     r.Database("f.CRB", 400);
                                     r.Database("f.RVB", 300);
                                   },
                                   Recovery::Interrupted(Step::kCompacted), 100},
                      LeftoverCase{"TheCopysHiddenTemporariesGo",
                                   [](Recovery& r) {
                                     // The entry names only the suffixes RVB, APB and CRB, so the
                                     // temporaries have to be found by the beginning of their
                                     // names. Their endings differ in length, six and eight
                                     // characters.
                                     r.Database("f.mdb", 400);
                                     r.Write(".quorrel-copy-a1B2c3", std::string(4096, 'c'));
                                     r.Write(".quorrel-copy-zz9y8x0q", std::string(100, 'c'));
                                   },
                                   Recovery::Interrupted(Step::kNone), 400},
                      LeftoverCase{"ABackupCopyWithoutItsJournalGoes",
                                   [](Recovery& r) {
                                     // Leftovers() passes over .keep, so this file does not upset
                                     // the check that nothing is left.
                                     r.Write(".keep", "");
                                     MakeHotJournalDatabase(r.Host("data/f.mdb"), 400);
                                     // Without a journal beside the listed file the case would
                                     // show nothing about one, so its presence is made certain
                                     // first. Afterwards the journal must be gone and the 400 rows
                                     // must be there.
                                     ASSERT_TRUE(fs::exists(r.Host("data/f.mdb-journal")));
                                     r.Database("f.RVB", 300);
                                     r.Write(".quorrel-copy-jrnl01", std::string(512, 'j'));
                                   },
                                   Recovery::Interrupted(Step::kNone), 400},
                      LeftoverCase{"TheRepairsSalvageFilesGo",
                                   [](Recovery& r) {
                                     // The salvage files are named after the whole listed name,
                                     // f.mdb.salvage-..., and not after the stem. They are in no
                                     // sibling list of the record either, yet they and their
                                     // journal must go.
                                     r.Database("f.mdb", 400);
                                     r.Database("f.RVB", 300);
                                     r.Database("f.mdb.salvage-abcd1234", 10);
                                     r.Write("f.mdb.salvage-abcd1234-journal",
                                             std::string(512, 'j'));
                                   },
                                   Recovery::Interrupted(Step::kCopied), 400},
                      LeftoverCase{"NothingLeftButTheRecord",
                                   [](Recovery& r) { r.Database("f.mdb", 400); },
                                   Recovery::Interrupted(Step::kNone), 400}),
    [](const auto& info) { return info.param.name; });

TEST_F(Recovery, ABackupCopyWhoseCopyWasCutShortIsNeverTakenForTheData) {
  // The listed name is gone and only a backup copy is left, but its copy never completed: it
  // may lack the journal its file had. Nothing is put back and nothing is deleted.
  Database("f.RVB", 300);
  // Only the step differs from the case OnlyACompleteBackupCopyLeftIsPutBack: with kCopied the
  // same 300 rows are put back, with kNone they are not.
  Record().Save({Interrupted(Step::kNone)});

  // Recover() is called directly, so no maintenance follows that could change the files or the
  // record before they are looked at.
  const std::optional<FileRecovery::Report> report = FileRecovery(Record()).Recover(kListed);

  ASSERT_TRUE(report);
  EXPECT_FALSE(report->sound);
  EXPECT_NE(report->action.find("Q:\\data\\f.RVB incomplete"), std::string::npos) << report->action;
  EXPECT_FALSE(Exists(kListed));
  EXPECT_EQ(SoundRows(Host("data/f.RVB")), 300);
  // The backup copy is still the program's own, for the next attempt.
  const std::vector<Entry> entries = Record().Load();
  ASSERT_EQ(entries.size(), 1u);
  ASSERT_NE(entries[0].Find("RVB"), nullptr);
  // The entry stays because it still has a sibling to answer for, but it no longer says that a
  // maintenance is under way.
  EXPECT_FALSE(entries[0].underWay);
}

TEST_F(Recovery, NothingIsDeletedWhileTheListedNameHoldsNoSoundDatabase) {
  // The listed name is taken, though by bytes that are no database. Even a complete and sound
  // f.APB is then no reason to delete anything: the siblings may be the only readable copies.
  fixture_.Drive().WriteFile("data/f.mdb", std::string(8192, 'd'));
  Database("f.APB", 100);
  Database("f.RVB", 300);
  Record().Save({Interrupted(Step::kCompacted)});

  const std::optional<FileRecovery::Report> report = FileRecovery(Record()).Recover(kListed);

  ASSERT_TRUE(report);
  EXPECT_FALSE(report->sound);
  EXPECT_EQ(SoundRows(Host("data/f.APB")), 100);
  EXPECT_EQ(SoundRows(Host("data/f.RVB")), 300);
}

TEST_F(Recovery, SiblingsTheRecordDoesNotNameAreLeftAlone) {
  // The run was about to make only the backup copy: the compacted and set-aside names were
  // held by someone else's files when it started.
  Database("f.mdb", 400);
  fixture_.Drive().WriteFile("data/f.APB", "someone else's");
  fixture_.Drive().WriteFile("data/f.CRB", "someone else's too");
  Database("f.RVB", 300);
  // Ownership comes from the record and not from the look of a name. With only RVB in the entry,
  // the files f.APB and f.CRB must survive with their contents, although the program uses those
  // names itself.
  Record().Save({Interrupted(Step::kCopied, {"RVB"})});

  FileRecovery(Record()).Recover(kListed);

  EXPECT_EQ(fixture_.Drive().ReadFile("data/f.APB"), "someone else's");
  EXPECT_EQ(fixture_.Drive().ReadFile("data/f.CRB"), "someone else's too");
  EXPECT_FALSE(Exists("Q:\\data\\f.RVB"));
  EXPECT_TRUE(Record().Load().empty());
}

TEST_F(Recovery, ARecoveryCutShortAtAnyHostCallIsFinishedByTheNextOne) {
  // The hardest leftover: the listed name missing, all three siblings there. A child process
  // recovers it and is killed at its first, second, ... mutating host call, until one
  // recovery runs to its end; after each kill a recovery in this process must finish the job.
  long at = 1;
  // Each round cuts the recovery one host call later than the round before. The loop ends with the
  // first child that exits by itself, so the number of calls need not be known here.
  for (bool killed = true; killed; ++at) {
    SCOPED_TRACE("killed at host call " + std::to_string(at));
    // Every round starts from the same leftovers; what the round before put right would otherwise
    // leave the child less to do.
    fs::remove_all(Host("data"));
    Database("f.APB", 100);
    Database("f.CRB", 200);
    Database("f.RVB", 300);
    Record().Save({Interrupted(Step::kCompacted)});
    // The recovery to be killed runs in a child, so that this process survives to finish the job
    // and to check the result.
    const pid_t pid = fork();
    if (pid == 0) {
      long calls = 0;
      // The hook is told of each host call and returns 0, which lets the call go on. At call
      // number `at` it kills the process instead; SIGKILL cannot be caught, so no destructor gets
      // to tidy up, as in a real crash.
      platform::host::ScopedHostFaults hook([&](platform::host::HostCall, const fs::path&) {
        if (++calls == at)
          ::kill(::getpid(), SIGKILL);
        return 0;
      });
      FileRecovery(Record()).Recover(kListed);
      // _exit() leaves without the exit handlers and buffered output that the child inherited from
      // the test program, and keeps it from going on with the tests after this one.
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    killed = WIFSIGNALED(status);
    // A child that was not killed must have ended with 0. A failure inside it is thus not mistaken
    // for a recovery that ran to its end.
    ASSERT_TRUE(killed || (WIFEXITED(status) && WEXITSTATUS(status) == 0));

    FileRecovery(Record()).Recover(kListed);

    // The answer is 100 in every round, wherever the cut fell: a second recovery must not choose
    // another file than the first one had begun to put back.
    EXPECT_EQ(SoundRows(Host("data/f.mdb")), 100);
    EXPECT_EQ(Leftovers(), std::vector<std::string>{});
    EXPECT_TRUE(Record().Load().empty());
  }
  // The counter is raised once more after the round that was not cut. With four kills, rounds 1 to
  // 4 are cut, round 5 runs through and `at` ends at 6, so 6 - 2 gives 4; that is also the least
  // the check below accepts.
  RecordProperty("recoveries_cut_short", std::to_string(at - 2));
  // Put back, two deletions, the record: more than a handful of calls were cut.
  EXPECT_GT(at, 5);
}

TEST_F(Recovery, AtStartUpEveryInterruptedFileIsPutRightAndLogged) {
  // The file is no longer listed: only the record knows of it.
  Database("f.CRB", 200);
  // The record says kCompacted, but there is no f.APB on the drive. The recovery has to go on to
  // f.CRB, which gives the 200 rows expected below.
  Record().Save({Interrupted(Step::kCompacted)});

  FileRecovery::AtStartUp();

  EXPECT_EQ(SoundRows(Host("data/f.mdb")), 200);
  EXPECT_EQ(Leftovers(), std::vector<std::string>{});
  const std::vector<LogRow> rows = LogRows();
  // A single row: at start-up the file is put right and logged, but not maintained, so the six
  // rows of a maintenance are absent.
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].fileName, kListed);
  EXPECT_EQ(rows[0].outcome, "Ok");
  EXPECT_NE(rows[0].action.find("put Q:\\data\\f.CRB back under the listed name"),
            std::string::npos)
      << rows[0].action;
}

// --- Sibling names the program did not make ----------------------------------------------

struct ForeignCase {
  const char* name;
  const char* file;  // in data\, 44 bytes of someone's text
};

class ForeignBackupName : public Recovery, public ::testing::WithParamInterface<ForeignCase> {};

TEST_P(ForeignBackupName, IsRefusedWith75TouchingNothingAndTheRunGoesOn) {
  const std::string text = "my own notes, nothing to do with databases.\n";
  ASSERT_EQ(text.size(), 44u);
  Database("f.mdb", 400);
  const auto before = SizeOf(kListed);
  Database("other.mdb", 50);
  // For the journal and WAL names f.RVB itself is free. The run must refuse all the same, with the
  // same reason naming f.RVB, because a copy put there would stand beside a journal that is not
  // its own.
  fixture_.Drive().WriteFile(std::string("data/") + GetParam().file, text);
  List(kListed);
  List("Q:\\data\\other.mdb");
  BindData1();

  Run();

  const std::string reason =
      "Path/File access error: Q:\\data\\f.RVB is held by a file Quorrel did not make";
  // The refused file gets this one row and none for a repair, so it is turned away before any step
  // changes it. The six rows of the second file show that the error ends the work on one file and
  // not the run.
  std::vector<LogRow> expected = {{kListed, "Copying Q:\\data\\f.mdb ERROR: " + reason, "Error"}};
  for (const LogRow& row : OkRows("Q:\\data\\other.mdb"))
    expected.push_back(row);
  EXPECT_EQ(LogRows(), expected);
  // The message is put together without a space before "While", and the comparison is exact.
  EXPECT_EQ(MessageTexts()[1], "Error:" + reason + "While Copying Q:\\data\\f.mdb");
  EXPECT_EQ(fixture_.Drive().ReadFile(std::string("data/") + GetParam().file), text);
  EXPECT_EQ(SizeOf(kListed), before);
  // A refused file must leave no entry; otherwise a later run could take the foreign file for one
  // of the program's own.
  EXPECT_TRUE(Record().Load().empty());
}

INSTANTIATE_TEST_SUITE_P(Names, ForeignBackupName,
                         ::testing::Values(ForeignCase{"TheBackupName", "f.RVB"},
                                           ForeignCase{"ItsJournalName", "f.RVB-journal"},
                                           ForeignCase{"ItsWalName", "f.RVB-wal"}),
                         [](const auto& info) { return info.param.name; });

TEST_F(Recovery, ABackupCopyLeftAfterAnErrorIsTheProgramsOwnAndIsReplacedNextTime) {
  Database("f.mdb", 400);
  List(kListed);
  BindData1();
  // The set-aside file is deleted first and the backup copy second. Failing the second deletion
  // therefore leaves f.RVB alone, with the maintained file already in place.
  faults_.FailCall(platform::FileOperation::kKill, 2,
                   platform::Error(75, "Path/File access error"));
  Run();
  ASSERT_TRUE(Exists("Q:\\data\\f.RVB"));
  const std::vector<Entry> left = Record().Load();
  ASSERT_EQ(left.size(), 1u);
  // The run met the error and ended in order, so the entry is not that of an interrupted
  // maintenance. It only keeps the claim to the one sibling that is left.
  EXPECT_FALSE(left[0].underWay);
  ASSERT_EQ(left[0].siblings.size(), 1u);
  EXPECT_EQ(left[0].siblings[0].suffix, "RVB");
  // A sibling that stays after a run is recorded with its real inode, by which a later run can
  // tell it from another file of the same name.
  EXPECT_NE(left[0].siblings[0].inode, 0u);

  fixture_.AddListedFile(kListed, "", "1", true);  // a second row: the cursor is bound anew
  BindData1();
  // The log goes on growing over the runs, so the rows of the second run are those from this index
  // on.
  const std::size_t rowsBefore = LogRows().size();
  Run();

  const std::vector<LogRow> rows = LogRows();
  std::vector<LogRow> second(rows.begin() + static_cast<std::ptrdiff_t>(rowsBefore), rows.end());
  std::vector<LogRow> expected = OkRows(kListed);
  // The file is now listed twice and maintained twice, which makes twelve rows. No recovery row
  // comes before them: replacing the program's own backup copy is part of the ordinary copying.
  for (const LogRow& row : OkRows(kListed))
    expected.push_back(row);
  EXPECT_EQ(second, expected);
  EXPECT_EQ(Leftovers(), std::vector<std::string>{});
  EXPECT_TRUE(Record().Load().empty());
}

TEST_F(Recovery, ASetAsideFileLeftAfterAnErrorGoesOnceTheListedNameIsSound) {
  Database("f.mdb", 400);
  List(kListed);
  BindData1();
  // The first deletion is that of the set-aside file. When it fails, the step that deletes the
  // backup copy is not reached, so both siblings stay.
  faults_.FailCall(platform::FileOperation::kKill, 1, EACCES);
  Run();
  ASSERT_TRUE(Exists("Q:\\data\\f.CRB"));
  ASSERT_TRUE(Exists("Q:\\data\\f.RVB"));

  fixture_.AddListedFile(kListed, "", "1", false);  // a second row, skipped
  BindData1();
  const std::size_t rowsBefore = LogRows().size();
  Run();

  const std::vector<LogRow> rows = LogRows();
  std::vector<LogRow> second(rows.begin() + static_cast<std::ptrdiff_t>(rowsBefore), rows.end());
  // Only f.CRB is named as deleted. The left f.RVB is not reported, as the copy made by this run
  // takes its place.
  std::vector<LogRow> expected = {
      {kListed, "Recovery: found siblings an earlier run left; deleted Q:\\data\\f.CRB", "Ok"}};
  for (const LogRow& row : OkRows(kListed))
    expected.push_back(row);
  EXPECT_EQ(second, expected);
  EXPECT_EQ(SoundRows(Host("data/f.mdb")), 400);
  EXPECT_EQ(Leftovers(), std::vector<std::string>{});
  EXPECT_TRUE(Record().Load().empty());
}

TEST_F(Recovery, ABackupKeptAfterARepairThatLostRowsIsNeverReplacedByALaterCopy) {
  // Five pages of the file overwritten: the salvage cannot read every row, and the run keeps
  // the backup, the one copy of what was lost.
  const std::string name = MakeDatabase("data\\f.mdb", 2000);
  {
    const std::string noise(4096, '\xAB');
    // Mode "r+b" writes into the existing file without emptying it, so all pages but the five stay
    // as they were.
    std::FILE* out = std::fopen(Host("data/f.mdb").c_str(), "r+b");
    ASSERT_NE(out, nullptr);
    // The noise starts at byte 39 * 4096 = 159744 and covers 5 * 4096 = 20480 bytes, up to byte
    // 180224.
    std::fseek(out, 39L * 4096, SEEK_SET);
    for (int page = 0; page < 5; ++page)
      std::fwrite(noise.data(), 1, noise.size(), out);
    std::fclose(out);
  }
  // Read after fclose(), when the buffered noise has reached the file, and before the run repairs
  // it. The backup must equal this image byte for byte, for it holds what the repair could not
  // read.
  const std::string damaged = fixture_.Drive().ReadFile("data/f.mdb");
  List(name);
  BindData1();
  Run();
  ASSERT_EQ(fixture_.Drive().ReadFile("data/f.RVB"), damaged);
  const std::size_t afterFirst = LogRows().size();

  BindData1();
  Run();

  const std::vector<LogRow> rows = LogRows();
  // The second run adds nothing but the refusal. The file under the listed name has been repaired
  // by now, and a fresh copy of it would overwrite the only trace of the lost rows.
  ASSERT_EQ(rows.size(), afterFirst + 1);
  EXPECT_EQ(rows.back(), (LogRow{name,
                                 "Copying Q:\\data\\f.mdb ERROR: Path/File access error: "
                                 "Q:\\data\\f.RVB is the backup kept after a repair that could "
                                 "not read everything; move it away before the file is "
                                 "maintained again",
                                 "Error"}));
  EXPECT_EQ(fixture_.Drive().ReadFile("data/f.RVB"), damaged);

  // Once the user has moved it away, the file is maintained again.
  fs::rename(Host("data/f.RVB"), Host("data/kept-backup"));
  BindData1();
  Run();
  const std::vector<LogRow> third = LogRows();
  // Skips the rows of the first run and the one refusal. The file was already repaired in the
  // first run, so this repair loses nothing and the backup copy is deleted at the end as usual.
  EXPECT_EQ(
      std::vector<LogRow>(third.begin() + static_cast<std::ptrdiff_t>(afterFirst + 1), third.end()),
      OkRows(name));
  EXPECT_FALSE(Exists("Q:\\data\\f.RVB"));
  EXPECT_TRUE(Record().Load().empty());
}

TEST_F(Recovery, ALeftBackupCopyThatWasReplacedBySomeoneIsNoLongerTheProgramsOwn) {
  Database("f.mdb", 400);
  Database("f.RVB", 300);
  Entry entry = Interrupted(Step::kNone, {"RVB"});
  entry.underWay = false;
  // The suffix in the record is right, but the identity is not. Device and inode decide, so the
  // f.RVB on the drive is treated as a stranger's and its 300 rows must remain.
  entry.siblings[0].device = 1;
  entry.siblings[0].inode = 1;  // not the file that is there now
  Record().Save({entry});
  List(kListed);
  BindData1();

  Run();

  const std::vector<LogRow> rows = LogRows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_NE(rows[0].action.find("is held by a file Quorrel did not make"), std::string::npos);
  EXPECT_EQ(SoundRows(Host("data/f.RVB")), 300);
}

TEST_F(Recovery, ALeftBackupCopyIsNotReplacedByACopyOfAFileThatIsNoSoundDatabase) {
  fixture_.Drive().WriteFile("data/f.mdb", std::string(8192, 'd'));
  Database("f.RVB", 300);
  Entry entry = Interrupted(Step::kNone, {"RVB"});
  entry.underWay = false;
  // The real device and inode go into the entry, so that f.RVB counts as the program's own. The
  // refusal expected below can then only come from the state of f.mdb, and its text differs from
  // the one for a foreign file.
  const platform::FileStatus backup = fixture_.Drive().Services().Status("Q:\\data\\f.RVB");
  entry.siblings[0].device = backup.device;
  entry.siblings[0].inode = backup.inode;
  Record().Save({entry});
  List(kListed);
  BindData1();

  Run();

  const std::vector<LogRow> rows = LogRows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(
      rows[0].action,
      "Copying Q:\\data\\f.mdb ERROR: Path/File access error: Q:\\data\\f.RVB holds the "
      "backup copy an earlier run left, and Q:\\data\\f.mdb no sound database; both were kept");
  // Copying would have replaced a sound backup of 300 rows with 8192 useless bytes, so neither
  // file may change.
  EXPECT_EQ(SoundRows(Host("data/f.RVB")), 300);
  EXPECT_EQ(fixture_.Drive().ReadFile("data/f.mdb"), std::string(8192, 'd'));
}

class UnreadableRecord : public Recovery, public ::testing::WithParamInterface<std::string> {};

TEST_P(UnreadableRecord, LeavesEveryFileAloneAndSaysWhere) {
  Database("f.mdb", 400);
  const auto before = SizeOf(kListed);
  fixture_.Drive().WriteFile("Quorrel/Maintenance.rec", GetParam());
  List(kListed);
  BindData1();

  Run();

  const std::vector<LogRow> rows = LogRows();
  // The single error row shows that no step was begun. Without the record the program cannot tell
  // its own siblings from others, so it does not even make a backup copy, as the empty Leftovers()
  // confirms.
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].outcome, "Error");
  EXPECT_NE(rows[0].action.find("the maintenance record cannot be read"), std::string::npos);
  EXPECT_NE(rows[0].action.find("Maintenance.rec"), std::string::npos);
  EXPECT_EQ(SizeOf(kListed), before);
  EXPECT_EQ(Leftovers(), std::vector<std::string>{});
}

// Text that is no record, and a record of slots neither of which is whole.
std::string BothSlotsGarbled() {
  std::string image = platform::SlotFile::Image(
      MaintenanceRecord::Format({Recovery::Interrupted(Step::kCompacted)}));
  // Changes one bit of the first byte after the header. The length and the layout stay as they
  // were, so the damage has to be noticed from the content.
  image[platform::SlotFile::kHeaderBytes] ^= 0x01;
  return image;
}

INSTANTIATE_TEST_SUITE_P(Files, UnreadableRecord,
                         ::testing::Values(std::string("garbage\n"), BothSlotsGarbled()));

TEST_F(Recovery, SomeoneElsesCompactedFileIsLeftAloneAndReportedAsBefore) {
  Database("f.mdb", 400);
  fixture_.Drive().WriteFile("data/f.APB", "not mine");
  List(kListed);
  BindData1();

  Run();

  const std::vector<LogRow> rows = LogRows();
  // The repair has already succeeded when the run comes upon the foreign f.APB. The second row is
  // the failure, and it carries "No Data File" where the listed name would stand.
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], (LogRow{kListed, "Repair", "Ok"}));
  EXPECT_EQ(rows[1].fileName, "No Data File");
  EXPECT_EQ(fixture_.Drive().ReadFile("data/f.APB"), "not mine");
  // The backup copy the run made is left, and recorded as its own.
  const std::vector<Entry> entries = Record().Load();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].Find("APB"), nullptr);
  EXPECT_NE(entries[0].Find("RVB"), nullptr);
}

// --- The record ----------------------------------------------------------------------------

TEST_F(Recovery, WhileAFileIsMaintainedTheRecordSaysSoAndWhatTheRunWillMake) {
  Database("f.mdb", 400);
  List(kListed);
  BindData1();
  // Optional, so that a hook that never saw the compaction is told apart from one that found the
  // record empty.
  std::optional<std::vector<Entry>> duringCompaction;
  // The hook is called while the run lets events through, which gives a look at the record in the
  // middle of the work. If the label reads "Compacting" at several such moments, the last reading
  // counts.
  platform::ScopedDoEventsHook hook([&] {
    if (window_.Label4().text().startsWith("Compacting"))
      duringCompaction = Record().Load();
  });

  Run();

  ASSERT_TRUE(duringCompaction);
  ASSERT_EQ(duringCompaction->size(), 1u);
  const Entry& entry = duringCompaction->front();
  EXPECT_EQ(entry.listedName, kListed);
  EXPECT_EQ(entry.fileStem, kStem);
  EXPECT_TRUE(entry.underWay);
  // During the compaction the last completed step is still the copy. A crash at this moment
  // therefore leads to the case in which f.APB is passed over.
  EXPECT_EQ(entry.done, Step::kCopied);
  // CRB is on record although the file is made only by a later rename. Names are recorded before
  // the files exist, so that a crash right after one is made finds it already claimed.
  for (const char* suffix : {"RVB", "APB", "CRB"})
    EXPECT_NE(entry.Find(suffix), nullptr) << suffix;
  EXPECT_TRUE(Record().Load().empty());
}

TEST(MaintenanceRecordText, KeepsEveryCharacterOfANameAndEveryField) {
  Entry entry;
  // Tab and line feed separate the fields and lines of the record, and a percent sign begins an
  // escape. The "%20" in the name must come back as those three characters and not as a space.
  entry.listedName = "Q:\\odd\tname%20\nwith\rall.mdb";
  entry.fileStem = "Q:\\odd\tname%20\nwith\rall.";
  entry.underWay = true;
  entry.done = Step::kCompacted;
  // The first sibling is marked as kept and the second leaves that out, which must read back as
  // false. The second inode needs more than 32 bits.
  entry.siblings = {{"RVB", 7, 8, true}, {"APB", 2049, 1234567890123ull}};
  Entry other;
  other.listedName = "Q:\\b.mdb";
  other.fileStem = "Q:\\b.";

  const std::vector<Entry> back =
      MaintenanceRecord::Parse(MaintenanceRecord::Format({entry, other}));

  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0].listedName, entry.listedName);
  EXPECT_EQ(back[0].fileStem, entry.fileStem);
  EXPECT_TRUE(back[0].underWay);
  EXPECT_EQ(back[0].done, Step::kCompacted);
  ASSERT_EQ(back[0].siblings.size(), 2u);
  EXPECT_TRUE(back[0].siblings[0].kept);
  EXPECT_EQ(back[0].siblings[1].suffix, "APB");
  EXPECT_FALSE(back[0].siblings[1].kept);
  EXPECT_EQ(back[0].siblings[1].device, 2049u);
  EXPECT_EQ(back[0].siblings[1].inode, 1234567890123ull);
  EXPECT_EQ(back[1].listedName, "Q:\\b.mdb");
  EXPECT_FALSE(back[1].underWay);
  EXPECT_TRUE(back[1].siblings.empty());
}

class MaintenanceRecordUnreadable : public ::testing::TestWithParam<const char*> {};

// A record that cannot be read tells nothing about what is the program's own: 75, never an
// empty record.
TEST_P(MaintenanceRecordUnreadable, Raises75) {
  // Caught by hand and not with EXPECT_THROW, because the number of the error matters as well as
  // its type.
  try {
    MaintenanceRecord::Parse(GetParam());
    FAIL() << "parsed";
  } catch (const platform::Error& error) {
    EXPECT_EQ(error.Number(), platform::err::kPathFileAccess);
  }
}

// Each text breaks one rule: nothing at all, a foreign first line, a first line without its line
// end, a missing field, a 9 where the others have 0, a sibling before any file, a bad escape, a
// letter for a number, and an unknown last word.
INSTANTIATE_TEST_SUITE_P(
    Texts, MaintenanceRecordUnreadable,
    ::testing::Values(
        "", "some other file\n", "quorrel maintenance record 1",
        "quorrel maintenance record 1\nfile\t1\t0\tQ:\\a.mdb\n",
        "quorrel maintenance record 1\nfile\t1\t9\tQ:\\a.mdb\tQ:\\a.\n",
        "quorrel maintenance record 1\nsibling\tRVB\t0\t0\n",
        "quorrel maintenance record 1\nfile\t1\t0\tQ:\\a%zz.mdb\tQ:\\a.\n",
        "quorrel maintenance record 1\nfile\t1\t0\tQ:\\a.mdb\tQ:\\a.\nsibling\tRVB\tx\t0\n",
        "quorrel maintenance record 1\nfile\t1\t0\tQ:\\a.mdb\tQ:\\a.\nsibling\tRVB\t0\t0\tkeep\n"));

TEST(DurableFile, ReplacesTheWholeFileAndLeavesNoTemporary) {
  TempDrive drive;
  const fs::path file = drive.HostPath("record");
  platform::DurableFile::Write(file, "first");
  platform::DurableFile::Write(file, "second, longer");
  EXPECT_EQ(platform::DurableFile::Read(file), std::optional<std::string>("second, longer"));
  // Counts the entries of the drive's root: after two writes only the record may be there, with no
  // temporary beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(drive.Root()), fs::directory_iterator()), 1);
  // What a write cut short by a crash leaves goes with the next write; other names stay.
  drive.WriteFile(".record-a1b2c3d4", "half");
  // "not-mine" has eight characters, just as "a1b2c3d4" has, so the length of the ending alone
  // cannot decide what is a temporary; the hyphen in it is what differs.
  drive.WriteFile(".record-not-mine", "kept");
  platform::DurableFile::Write(file, "third");
  EXPECT_FALSE(fs::exists(drive.HostPath(".record-a1b2c3d4")));
  EXPECT_TRUE(fs::exists(drive.HostPath(".record-not-mine")));
  fs::remove(drive.HostPath(".record-not-mine"));
  platform::DurableFile::Remove(file);
  // Removing a file that is already gone must pass without an error. Reading it then gives no
  // value at all, which is not the same as an empty text.
  platform::DurableFile::Remove(file);
  EXPECT_EQ(platform::DurableFile::Read(file), std::nullopt);
}

}  // namespace
}  // namespace quorrel::test
