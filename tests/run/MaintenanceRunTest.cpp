// The maintenance run over real database files on a temporary drive: what it writes to the
// log, what it shows, which files it leaves, and where it goes on after each kind of error.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "platform/core/ErrorNumber.h"
#include "platform/engine/SqliteConnection.h"
#include "platform/engine/SqliteStatement.h"
#include "platform/toolkit/DoEvents.h"
#include "platform/toolkit/MousePointer.h"
#include "tests/run/RunFixture.h"

namespace quorrel::test {
namespace {

using platform::FileOperation;

// Expected as the last box of a run that counted exactly one error. The count can exceed the
// number of error rows in the log, because some errors are counted without being logged.
constexpr const char* kSummaryOfOne = "There were 1 error(s) click next to view the log file ?";

// The six rows, in order, that a file leaves when each of its steps succeeds. The texts are
// compared character by character with the log, so their spelling has to match what the run
// writes.
std::vector<LogRow> OkRows(const std::string& name) {
  return {{name, "Repair", "Ok"},
          {name, "Compact file into new file with APB extenstion", "Ok"},
          {name, "Rename orignal as .CRB", "Ok"},
          {name, "Rename new file to orginal file name", "Ok"},
          {name, "Delete backup file with CRB extenstion", "Ok"},
          {name, "Delete backup file with RVB extenstion", "Ok"}};
}

std::vector<LogRow> Concat(std::vector<LogRow> a, const std::vector<LogRow>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The description in an error row's Action, after " ERROR: ".
std::string ReasonOf(const LogRow& row) {
  // The marker is eight characters long, hence the 8 below. Tests use this where the wording comes
  // from a library or the system: they take the description from the row and then require the
  // message boxes to repeat it. A row without the marker gives an empty string.
  const auto at = row.action.find(" ERROR: ");
  return at == std::string::npos ? "" : row.action.substr(at + 8);
}

class MaintenanceRun : public RunTest {
 protected:
  // The state the window has to reach however the run went, even when nothing was maintained. The
  // recordset must still exist but be closed, which is why a second run needs a fresh BindData1.
  // The ASSERT leaves only this helper, not the calling test.
  void ExpectFinished() {
    EXPECT_EQ(platform::MousePointer(), platform::pointer::kDefault);
    EXPECT_EQ(window_.Label4().text(), "");
    EXPECT_TRUE(window_.Start().isHidden());
    EXPECT_FALSE(window_.Finish().isHidden());
    EXPECT_EQ(window_.ProgressBar1().Value(), 0);
    ASSERT_TRUE(window_.Data1().HasRecordset());
    EXPECT_FALSE(window_.Data1().Recordset().IsOpen());
  }
  // The stem keeps its trailing dot, so "Q:\data\sales." is checked as "Q:\data\sales.RVB" and so
  // on.
  void ExpectNoSiblings(const std::string& stem) {
    for (const char* suffix : {"RVB", "APB", "CRB"}) {
      EXPECT_FALSE(Exists(stem + suffix)) << stem + suffix;
    }
  }
};

TEST_F(MaintenanceRun, AFileThatCompletesIsReplacedByItsCompactedCopyWithSixOkRows) {
  const std::string name = MakeDatabase("data\\sales.mdb");
  const auto sizeBefore = SizeOf(name);
  List(name);
  BindData1();
  std::vector<std::string> statusAtEvents;
  // The hook samples the window each time the run lets events through, which is the only way to
  // see the status text, since it is blank again at the end. One listed file gives a bar maximum
  // of 2, one above the row count, so both samples read "@1/2".
  platform::ScopedDoEventsHook hook([&] {
    statusAtEvents.push_back(window_.Label4().text().toStdString() + " @" +
                             std::to_string(window_.ProgressBar1().Value()) + "/" +
                             std::to_string(window_.ProgressBar1().Max()));
  });

  Run();

  EXPECT_EQ(LogRows(), OkRows(name));
  EXPECT_EQ(RowsIn(name), 300);
  // A smaller file with all 300 rows still in it shows that the compacted copy took the place of
  // the original.
  EXPECT_LT(SizeOf(name), sizeBefore);
  ExpectNoSiblings("Q:\\data\\sales.");
  ASSERT_EQ(boxes_.Boxes().size(), 1u);
  EXPECT_EQ(boxes_.Boxes()[0].text, "Ok to begin?");
  EXPECT_EQ(boxes_.Boxes()[0].style, 36);
  EXPECT_EQ(boxes_.Boxes()[0].title, "Confirm Begin");
  EXPECT_EQ(statusAtEvents, (std::vector<std::string>{"Repairing: " + name + " @1/2",
                                                      "Compacting: " + name + " @1/2"}));
  ExpectFinished();
}

// Three ways to have nothing to do: no rows at all, a refused confirmation, and rows that are all
// excluded. The question is asked in each of them, even for the empty list.
struct NothingTouchedCase {
  const char* name;
  int files;
  bool include;
  int answer;
};

class MaintenanceRunTouchingNothing : public MaintenanceRun,
                                      public ::testing::WithParamInterface<NothingTouchedCase> {};

// No file is touched and no row is written, yet the end of the run happens in full.
TEST_P(MaintenanceRunTouchingNothing, StillFinishesTheRun) {
  const NothingTouchedCase& c = GetParam();
  std::vector<std::pair<std::string, std::uintmax_t>> files;
  for (int i = 0; i < c.files; ++i) {
    const std::string name = MakeDatabase("data\\f" + std::to_string(i) + ".mdb");
    files.emplace_back(name, SizeOf(name));
    List(name, c.include);
  }
  BindData1();
  int events = 0;
  // Letting events through goes with repairing and compacting, so a count of zero shows that
  // neither was begun.
  platform::ScopedDoEventsHook hook([&] { ++events; });

  Run(c.answer);

  EXPECT_TRUE(LogRows().empty());
  EXPECT_EQ(MessageTexts(), std::vector<std::string>{"Ok to begin?"});
  EXPECT_EQ(events, 0);
  for (const auto& [name, size] : files) {
    EXPECT_EQ(SizeOf(name), size);
    ExpectNoSiblings(name.substr(0, name.size() - 3));
  }
  ExpectFinished();
}

INSTANTIATE_TEST_SUITE_P(Cases, MaintenanceRunTouchingNothing,
                         ::testing::Values(NothingTouchedCase{"EmptyList", 0, true, 6},
                                           NothingTouchedCase{"AnsweredNo", 2, true, 7},
                                           NothingTouchedCase{"EveryRowExcluded", 3, false, 6}),
                         [](const auto& info) { return info.param.name; });

// The excluded row sits between two included ones, so skipping it must move the cursor on without
// ending the loop. Its unchanged size shows it was not compacted, as compaction would have shrunk
// it.
TEST_F(MaintenanceRun, ExcludedRowsAreSkippedAndIncludedOnesAroundThemMaintained) {
  const std::string first = MakeDatabase("data\\a.mdb");
  const std::string skipped = MakeDatabase("data\\b.mdb");
  const std::string last = MakeDatabase("data\\c.mdb");
  const auto skippedSize = SizeOf(skipped);
  List(first);
  List(skipped, false);
  List(last);
  BindData1();

  Run();

  EXPECT_EQ(LogRows(), Concat(OkRows(first), OkRows(last)));
  EXPECT_EQ(SizeOf(skipped), skippedSize);
  ExpectFinished();
}

TEST_F(MaintenanceRun, ARowWithoutAnIncludeValueIsMaintained) {
  const std::string name = MakeDatabase("data\\null.mdb");
  {
    platform::SqliteConnection db(fixture_.HostProgramDirectory() / "Files.mdb",
                                  platform::SqliteConnection::Mode::ReadWrite);
    // Written with SQL because List takes the include value as a bool and so cannot express NULL.
    // The enclosing block closes this connection before the cursor is bound.
    platform::SqliteStatement insert(
        db, "INSERT INTO tblFiles(DataFileName, Version, Include) VALUES (?, '1', NULL)");
    insert.BindText(1, name);
    insert.Step();
  }
  BindData1();
  Run();
  EXPECT_EQ(LogRows(), OkRows(name));
}

struct SpaceCase {
  const char* name;
  // The rule is free >= 3 × length. For a file of 8,192 bytes, 24,576 free bytes are enough and
  // 24,575 are refused.
  std::int64_t freeLessThreeTimes;  // free bytes given = 3 × length + this
  bool maintained;
};

class MaintenanceRunSpaceRule : public MaintenanceRun,
                                public ::testing::WithParamInterface<SpaceCase> {};

TEST_P(MaintenanceRunSpaceRule, NeedsThreeTimesTheFileFree) {
  const std::string name = MakeDatabase("data\\space.mdb");
  const auto size = SizeOf(name);
  // A database of a few pages: its length is far inside a signed 64-bit number.
  const auto length = static_cast<std::int64_t>(size);
  faults_.SetDiskSpaceFree(static_cast<std::int32_t>(3 * length + GetParam().freeLessThreeTimes));
  List(name);
  BindData1();

  Run();

  if (GetParam().maintained) {
    EXPECT_EQ(LogRows(), OkRows(name));
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{"Ok to begin?"});
  } else {
    // The step text is still empty before the copy, so the action starts directly with the blank
    // of " ERROR: ".
    EXPECT_EQ(LogRows(), (std::vector<LogRow>{{name, " ERROR: Not enough disk space", "Error"}}));
    // This error is shown without the "While" part that failures inside a step carry. It concerns
    // one file only, so the run still reaches its summary.
    EXPECT_EQ(MessageTexts(), (std::vector<std::string>{
                                  "Ok to begin?", "Error:Not enough disk space", kSummaryOfOne}));
    EXPECT_EQ(boxes_.Boxes()[1].style, 48);
    EXPECT_EQ(boxes_.Boxes()[1].title, "Go To Work");
    EXPECT_EQ(boxes_.Boxes()[2].style, 0);
    EXPECT_EQ(boxes_.Boxes()[2].title, "Attention");
    EXPECT_EQ(SizeOf(name), size);
    ExpectNoSiblings("Q:\\data\\space.");
  }
}

INSTANTIATE_TEST_SUITE_P(Boundary, MaintenanceRunSpaceRule,
                         ::testing::Values(SpaceCase{"ExactlyThreeTimes", 0, true},
                                           SpaceCase{"OneByteLess", -1, false}),
                         [](const auto& info) { return info.param.name; });

TEST_F(MaintenanceRun, AProbeThatCannotTellShowsItsMessageAndTheFileIsLeftAlone) {
  const std::string name = MakeDatabase("data\\probe.mdb");
  const auto size = SizeOf(name);
  // A probe that fails returns -1, which is below three times any length, so the file is refused
  // as if the disk were full. The user sees the probe's own box first and then the one for the
  // refusal, but only one error is counted.
  faults_.FailEveryCall(FileOperation::kDiskSpaceFree, platform::Error(48, "Error in loading DLL"));
  List(name);
  BindData1();

  Run();

  EXPECT_EQ(LogRows(), (std::vector<LogRow>{{name, " ERROR: Not enough disk space", "Error"}}));
  EXPECT_EQ(
      MessageTexts(),
      (std::vector<std::string>{
          "Ok to begin?", "Error in loading DLL\nError determining disk space free for drive Q:",
          "Error:Not enough disk space", kSummaryOfOne}));
  EXPECT_EQ(boxes_.Boxes()[1].title, "Get Free Disk Space");
  EXPECT_EQ(SizeOf(name), size);
}

TEST_F(MaintenanceRun, ErrorRowsBeforeTheCopyStartWithTheStepTextOfTheRunSoFar) {
  // The first row's work starts with an empty step text; a later row's with the single blank
  // that moving on leaves.
  const std::string first = MakeDatabase("data\\one.mdb");
  const std::string second = MakeDatabase("data\\two.mdb");
  faults_.SetDiskSpaceFree(0);
  List(first);
  List(second);
  BindData1();

  Run();

  // The second action has two blanks before ERROR: the one left as step text by moving on, and the
  // one that belongs to " ERROR: ".
  EXPECT_EQ(LogRows(), (std::vector<LogRow>{{first, " ERROR: Not enough disk space", "Error"},
                                            {second, "  ERROR: Not enough disk space", "Error"}}));
  EXPECT_EQ(MessageTexts().back(), "There were 2 error(s) click next to view the log file ?");
}

// Three characters are cut whether or not they are an extension: "sales.db" becomes "sales" and
// its backup "salesRVB" without a dot, while "sales" becomes "sa" and its backup "saRVB".
struct SiblingCase {
  const char* name;
  std::string listedName;
  std::string backup;
};

class MaintenanceRunSiblings : public MaintenanceRun,
                               public ::testing::WithParamInterface<SiblingCase> {};

// The siblings are the listed name less its last three characters, whatever the extension.
TEST_P(MaintenanceRunSiblings, AreFormedFromTheNameLessThreeCharacters) {
  const SiblingCase& c = GetParam();
  // Cuts the leading "Q:\" because MakeDatabase takes a path relative to the drive. The ASSERT
  // then confirms that the full name it returns is the listed one.
  const std::string name = MakeDatabase(c.listedName.substr(3));
  ASSERT_EQ(name, c.listedName);
  List(name);
  BindData1();
  bool backupDuringCompaction = false;
  // The backup is deleted at the end of a successful run, so its name can be checked only while
  // the run is under way. By the time of the compaction the copy has been made.
  platform::ScopedDoEventsHook hook([&] {
    if (window_.Label4().text().startsWith("Compacting"))
      backupDuringCompaction = Exists(c.backup);
  });

  Run();

  EXPECT_TRUE(backupDuringCompaction);
  EXPECT_EQ(LogRows(), OkRows(name));
  EXPECT_FALSE(Exists(c.backup));
  EXPECT_EQ(RowsIn(name), 300);
}

INSTANTIATE_TEST_SUITE_P(
    Names, MaintenanceRunSiblings,
    ::testing::Values(SiblingCase{"Mdb", "Q:\\data\\sales.mdb", "Q:\\data\\sales.RVB"},
                      SiblingCase{"NoExtension", "Q:\\data\\sales", "Q:\\data\\saRVB"},
                      SiblingCase{"TwoLetterExtension", "Q:\\data\\sales.db", "Q:\\data\\salesRVB"},
                      SiblingCase{"LongExtension", "Q:\\data\\sales.sqlite",
                                  "Q:\\data\\sales.sqlRVB"}),
    [](const auto& info) { return info.param.name; });

TEST_F(MaintenanceRun, AMissingFileCostsThreeErrorsAndOneRowThenTheNextFileIsDone) {
  const std::string missing = "Q:\\data\\gone.mdb";
  const std::string present = MakeDatabase("data\\here.mdb");
  List(missing);
  List(present);
  BindData1();

  Run();

  // One error row for the missing file plus six Ok rows for the present one. The summary counts
  // three errors although only the repair's is logged and shown, so the other two pass without row
  // or box.
  const std::vector<LogRow> rows = LogRows();
  ASSERT_EQ(rows.size(), 7u);
  EXPECT_EQ(rows[0].fileName, missing);
  EXPECT_EQ(rows[0].action, "Repairing " + missing + " ERROR: " + ReasonOf(rows[0]));
  EXPECT_EQ(rows[0].outcome, "Error");
  EXPECT_FALSE(ReasonOf(rows[0]).empty());
  EXPECT_EQ(std::vector<LogRow>(rows.begin() + 1, rows.end()), OkRows(present));
  EXPECT_EQ(MessageTexts(),
            (std::vector<std::string>{"Ok to begin?",
                                      "Error:" + ReasonOf(rows[0]) + "While Repairing " + missing,
                                      "There were 3 error(s) click next to view the log file ?"}));
  EXPECT_FALSE(Exists("Q:\\data\\gone.RVB"));
}

TEST_F(MaintenanceRun, ASiblingMissingAtDeletionIsCountedAndItsOkRowStillFollows) {
  const std::string name = MakeDatabase("data\\del.mdb");
  // The first deletion is that of the CRB file. A file not found there is only counted: the Ok row
  // is still written and the RVB file is deleted next. The injected failure stands in for the real
  // deletion, so the test makes no claim about the CRB file itself.
  faults_.FailCall(FileOperation::kKill, 1, ENOENT);
  List(name);
  BindData1();

  Run();

  EXPECT_EQ(LogRows(), OkRows(name));
  EXPECT_EQ(MessageTexts(), (std::vector<std::string>{"Ok to begin?", kSummaryOfOne}));
  EXPECT_FALSE(Exists("Q:\\data\\del.RVB"));
}

TEST_F(MaintenanceRun, APathAccessErrorLogsTheListedNameShowsTheStepAndGoesOnWithTheNextFile) {
  const std::string first = MakeDatabase("data\\first.mdb");
  const std::string second = MakeDatabase("data\\second.mdb");
  // The second deletion is that of the RVB file, by which time the compacted file already has the
  // listed name. Unlike a missing file, an access error here replaces the Ok row and is shown in a
  // box.
  faults_.FailCall(FileOperation::kKill, 2, platform::Error(75, "Path/File access error"));
  List(first);
  List(second);
  BindData1();

  Run();

  std::vector<LogRow> expected = OkRows(first);
  // Drops the Ok row of the RVB deletion; the error row takes its place under the listed name, not
  // under "No Data File".
  expected.pop_back();
  expected.push_back(
      {first, "Deleting Q:\\data\\first.RVB ERROR: Path/File access error", "Error"});
  EXPECT_EQ(LogRows(), Concat(expected, OkRows(second)));
  EXPECT_EQ(MessageTexts(),
            (std::vector<std::string>{
                "Ok to begin?", "Error:Path/File access errorWhile Deleting Q:\\data\\first.RVB",
                kSummaryOfOne}));
  EXPECT_TRUE(Exists("Q:\\data\\first.RVB"));
}

// A process of our own that holds a file open until it is told to end.
class FileHolder {
 public:
  // The child opens the file and then blocks reading a pipe that nobody writes to; closing the
  // write end is the signal to end. The constructor returns once the child's descriptor is visible
  // under /proc, so a run started afterwards finds the file already held. It looks up to 500
  // times, 2 ms apart, which is about a second of waiting.
  explicit FileHolder(const std::filesystem::path& file) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
      return;
    pid_ = fork();
    if (pid_ == 0) {
      // Without this the child would keep the write end open itself, and its read would not see
      // the end of the pipe when the parent closes its copy.
      close(pipeFds[1]);
      const int fd = open(file.c_str(), O_RDWR);
      char byte;
      // End of pipe makes read return 0, which ends the loop; only a read interrupted by a signal
      // is tried again.
      while (read(pipeFds[0], &byte, 1) < 0 && errno == EINTR) {
      }
      if (fd >= 0)
        close(fd);
      // Ends the child without running the exit handlers or flushing the output buffers it
      // inherited from the test process.
      _exit(0);
    }
    close(pipeFds[0]);
    release_ = pipeFds[1];
    // Wait until the child holds the file.
    const std::string fdDir = "/proc/" + std::to_string(pid_) + "/fd";
    for (int i = 0; i < 500; ++i) {
      for (const auto& entry : std::filesystem::directory_iterator(fdDir)) {
        std::error_code ec;
        // Descriptors such as the pipe link to names that are no files. With the error code passed
        // in, those count as no match instead of throwing.
        if (std::filesystem::equivalent(std::filesystem::read_symlink(entry, ec), file, ec)) {
          return;
        }
      }
      usleep(2000);
    }
  }
  ~FileHolder() {
    // Must come before waitpid: the child ends only when the pipe closes, so waiting first would
    // block forever.
    if (release_ >= 0)
      close(release_);
    if (pid_ > 0)
      waitpid(pid_, nullptr, 0);
  }

 private:
  // Both members stay at -1 if the pipe cannot be made, and the destructor then has nothing to
  // close or wait for.
  pid_t pid_ = -1;
  int release_ = -1;
};

TEST_F(MaintenanceRun, AFileHeldByAnotherProcessGetsOneErrorRowAndNoMessage) {
  const std::string held = MakeDatabase("data\\held.mdb");
  const std::string free = MakeDatabase("data\\free.mdb");
  const auto heldSize = SizeOf(held);
  List(held);
  List(free);
  BindData1();
  {
    // Lives in its own block so that the file is held for the whole run and the child is gone
    // before the checks. It needs the host path, as the child opens the file with the system call
    // and not through the drive mapping.
    FileHolder holder(fixture_.Drive().HostPath("data/held.mdb"));
    Run();
  }

  const std::vector<LogRow> rows = LogRows();
  ASSERT_EQ(rows.size(), 7u);
  EXPECT_EQ(rows[0].fileName, held);
  EXPECT_EQ(rows[0].action, "Repairing " + held + " ERROR: " + ReasonOf(rows[0]));
  EXPECT_EQ(std::vector<LogRow>(rows.begin() + 1, rows.end()), OkRows(free));
  // Unlike other failures of the repair, this one opens no box of its own; it shows only in its
  // log row and in the summary's count.
  EXPECT_EQ(MessageTexts(), (std::vector<std::string>{"Ok to begin?", kSummaryOfOne}));
  EXPECT_EQ(SizeOf(held), heldSize);
}

TEST_F(MaintenanceRun, ARenameOntoAnExistingNameEndsTheRunWithTheSummary) {
  const std::string name = MakeDatabase("data\\clash.mdb");
  const std::string later = MakeDatabase("data\\later.mdb");
  const auto laterSize = SizeOf(later);
  // The rename must refuse an existing target; a plain POSIX rename would replace it silently.
  fixture_.Drive().WriteFile("data\\clash.CRB", "in the way");
  List(name);
  List(later);
  BindData1();

  Run();

  const std::vector<LogRow> rows = LogRows();
  // Two Ok rows for the repair and the compaction, then the error. This kind of error ends the
  // whole run, so the later file gets no row and keeps its size.
  ASSERT_EQ(rows.size(), 3u);
  const std::vector<LogRow> ok = OkRows(name);
  EXPECT_EQ(std::vector<LogRow>(rows.begin(), rows.begin() + 2),
            std::vector<LogRow>(ok.begin(), ok.begin() + 2));
  const std::string step = "Renaming " + name + " with CRB exenstion";
  const std::string reason = ReasonOf(rows[2]);
  // An error that ends the run is logged under "No Data File" even though a file was being worked
  // on. It is shown twice, with and without the step, but counted once.
  EXPECT_EQ(rows[2], (LogRow{"No Data File", step + " ERROR: " + reason, "Error"}));
  EXPECT_EQ(MessageTexts(),
            (std::vector<std::string>{"Ok to begin?", "Error:" + reason + "While " + step,
                                      "Error:" + reason, kSummaryOfOne}));
  EXPECT_EQ(SizeOf(later), laterSize);
  ExpectFinished();
}

TEST_F(MaintenanceRun, WithoutABoundCursorTheRunLogsTwoErrorsAndEndsWithoutASummary) {
  // The run fails before it gets to its question, so no answer is supplied.
  Run(std::nullopt);

  const std::vector<LogRow> rows = LogRows();
  ASSERT_EQ(rows.size(), 2u);
  const std::string reason = ReasonOf(rows[0]);
  EXPECT_FALSE(reason.empty());
  EXPECT_EQ(rows[0], (LogRow{"No Data File", " ERROR: " + reason, "Error"}));
  EXPECT_EQ(rows[1], rows[0]);
  // Two errors, each shown with and without the step, make four boxes. The step text is empty, so
  // the first box of each pair ends in "While ". ExpectFinished does not fit here, because it
  // demands a recordset and none was bound.
  EXPECT_EQ(MessageTexts(),
            (std::vector<std::string>{"Error:" + reason + "While ", "Error:" + reason,
                                      "Error:" + reason + "While ", "Error:" + reason}));
  EXPECT_EQ(platform::MousePointer(), platform::pointer::kDefault);
  EXPECT_FALSE(window_.Finish().isHidden());
}

TEST_F(MaintenanceRun, BeginAgainAfterARunFindsTheCursorClosed) {
  const std::string name = MakeDatabase("data\\again.mdb");
  List(name);
  BindData1();
  Run();
  ASSERT_EQ(LogRows(), OkRows(name));
  // Cleared so that the count of four at the end covers the second run alone.
  boxes_.Clear();

  Run(std::nullopt);

  const std::vector<LogRow> rows = LogRows();
  // Six Ok rows from the first run and two identical error rows from the second, the same outcome
  // as for a cursor that was not bound at all.
  ASSERT_EQ(rows.size(), 8u);
  const std::string reason = ReasonOf(rows[6]);
  EXPECT_EQ(rows[6], (LogRow{"No Data File", " ERROR: " + reason, "Error"}));
  EXPECT_EQ(rows[7], rows[6]);
  EXPECT_EQ(MessageTexts().size(), 4u);
}

struct ManyRowsCase {
  const char* name;
  int rows;
};

class MaintenanceRunManyRows : public MaintenanceRun,
                               public ::testing::WithParamInterface<ManyRowsCase> {};

// Row counts are signed 16-bit: the count itself, or the bar's maximum one above it,
// overflows before anything is asked.
TEST_P(MaintenanceRunManyRows, OverflowsBeforeTheConfirmation) {
  {
    platform::SqliteConnection db(fixture_.HostProgramDirectory() / "Files.mdb",
                                  platform::SqliteConnection::Mode::ReadWrite);
    // One transaction for all the inserts; otherwise SQLite would commit each of the 32,767 or
    // more rows separately, which is far slower.
    db.Execute("BEGIN");
    platform::SqliteStatement insert(
        db, "INSERT INTO tblFiles(DataFileName, Version, Include) VALUES ('Q:\\x.mdb', '1', 0)");
    for (int i = 0; i < GetParam().rows; ++i) {
      insert.Step();
      // A statement that has run to its end has to be reset before it is stepped for the next row.
      insert.Reset();
    }
    db.Execute("COMMIT");
  }
  BindData1();

  Run(std::nullopt);

  EXPECT_EQ(LogRows(), (std::vector<LogRow>{{"No Data File", " ERROR: Overflow", "Error"}}));
  EXPECT_EQ(MessageTexts(),
            (std::vector<std::string>{"Error:OverflowWhile ", "Error:Overflow", kSummaryOfOne}));
  ExpectFinished();
}

// The largest signed 16-bit number is 32,767. That many rows can be counted, but the bar's maximum
// would be 32,768; with 32,768 rows the count itself no longer fits.
INSTANTIATE_TEST_SUITE_P(Counts, MaintenanceRunManyRows,
                         ::testing::Values(ManyRowsCase{"BarMaximumOverflows", 32767},
                                           ManyRowsCase{"CountOverflows", 32768}),
                         [](const auto& info) { return info.param.name; });

TEST_F(MaintenanceRun, ARowWithoutANameShowsTheBareStatusAndEndsTheRun) {
  {
    platform::SqliteConnection db(fixture_.HostProgramDirectory() / "Files.mdb",
                                  platform::SqliteConnection::Mode::ReadWrite);
    db.Execute("INSERT INTO tblFiles(DataFileName, Version, Include) VALUES (NULL, '1', -1)");
  }
  BindData1();
  std::vector<QString> statuses;
  // The status is set before the missing name causes the error, so exactly one event is seen, with
  // nothing after the colon. The step text has not been set by then, which leaves the box ending
  // in "While ".
  platform::ScopedDoEventsHook hook([&] { statuses.push_back(window_.Label4().text()); });

  Run();

  EXPECT_EQ(statuses, std::vector<QString>{"Repairing: "});
  const std::string reason = platform::StandardDescription(platform::err::kInvalidUseOfNull);
  EXPECT_EQ(LogRows(), (std::vector<LogRow>{{"No Data File", " ERROR: " + reason, "Error"}}));
  EXPECT_EQ(MessageTexts(), (std::vector<std::string>{"Ok to begin?", "Error:" + reason + "While ",
                                                      "Error:" + reason, kSummaryOfOne}));
}

struct LongFileCase {
  const char* name;
  bool probeFails;
};

class MaintenanceRunLongFile : public MaintenanceRun,
                               public ::testing::WithParamInterface<LongFileCase> {};

// Three times a file longer than 715,827,882 bytes does not fit 32 bits: the overflow ends
// the run, also when the probe could not tell.
TEST_P(MaintenanceRunLongFile, OverflowsTheSpaceRule) {
  fixture_.Drive().WriteFile("data\\big.mdb", "");
  // Extends the empty file to its length without writing data. 3 × 715,827,883 is 2,147,483,649,
  // two more than a signed 32-bit number holds; one byte less in the file would give
  // 2,147,483,646, which fits.
  std::filesystem::resize_file(fixture_.Drive().HostPath("data/big.mdb"), 715827883);
  const std::string name = "Q:\\data\\big.mdb";
  if (GetParam().probeFails)
    faults_.SetDiskSpaceFree(-1);
  List(name);
  BindData1();

  Run();

  // The description names the file and its length, so that the user can tell which one.
  const std::string reason =
      "Overflow: Q:\\data\\big.mdb is 715827883 bytes long; three times that exceeds "
      "2,147,483,647";
  EXPECT_EQ(LogRows(), (std::vector<LogRow>{{"No Data File", " ERROR: " + reason, "Error"}}));
  std::vector<std::string> expected = {"Ok to begin?"};
  if (GetParam().probeFails) {
    // The probe comes before the multiplication, so its box appears ahead of the overflow's. Its
    // text starts with the newline because the library answered -1 without an error to describe.
    expected.push_back("\nError determining disk space free for drive Q:");
  }
  expected.insert(expected.end(), {"Error:" + reason + "While ", "Error:" + reason, kSummaryOfOne});
  EXPECT_EQ(MessageTexts(), expected);
  ExpectNoSiblings("Q:\\data\\big.");
}

INSTANTIATE_TEST_SUITE_P(Probe, MaintenanceRunLongFile,
                         ::testing::Values(LongFileCase{"ProbeAnswers", false},
                                           LongFileCase{"ProbeFails", true}),
                         [](const auto& info) { return info.param.name; });

// What the listed name holds when a file's work stops at a step.
enum class Holds { OldFile, CompactedFile, Nothing, OldText };

// One step made to fail, and what must be on disk afterwards. The siblings that are not listed
// must be absent.
struct StopCase {
  const char* name;
  // Makes the step fail.
  std::function<void(TempDrive&, platform::FaultInjectingFileServices&)> provoke;
  Holds listed;
  std::vector<std::string> siblings;  // suffixes left on disk
};

class MaintenanceRunStops : public MaintenanceRun,
                            public ::testing::WithParamInterface<StopCase> {};

TEST_P(MaintenanceRunStops, LeaveTheFilesAsTheStepLeftThem) {
  const StopCase& c = GetParam();
  const std::string name = MakeDatabase("data\\stop.mdb");
  const auto oldSize = SizeOf(name);
  // Comes after the database is made and measured, because one case overwrites that file with
  // text.
  c.provoke(fixture_.Drive(), faults_);
  List(name);
  BindData1();

  Run();

  // The old and the compacted file hold the same 300 rows, so it is the size that tells them
  // apart.
  switch (c.listed) {
    case Holds::OldFile:
      EXPECT_EQ(SizeOf(name), oldSize);
      EXPECT_EQ(RowsIn(name), 300);
      break;
    case Holds::CompactedFile:
      EXPECT_LT(SizeOf(name), oldSize);
      EXPECT_EQ(RowsIn(name), 300);
      break;
    case Holds::Nothing:
      EXPECT_FALSE(Exists(name));
      break;
    case Holds::OldText:
      EXPECT_EQ(fixture_.Drive().ReadFile("data/stop.mdb"), "no database");
      break;
  }
  // Tests each suffix in both directions: a sibling left over is as much a failure as one that is
  // gone.
  for (const char* suffix : {"RVB", "APB", "CRB"}) {
    const bool expected =
        std::find(c.siblings.begin(), c.siblings.end(), suffix) != c.siblings.end();
    EXPECT_EQ(Exists(std::string("Q:\\data\\stop.") + suffix), expected) << suffix;
  }
}

// For the control case in which no step fails: the compacted file is in place and no sibling
// remains.
void Nothing(TempDrive&, platform::FaultInjectingFileServices&) {}

// The cases follow the order of the work: space rule, copy to RVB, repair, compaction into APB,
// original renamed to CRB, APB renamed to the listed name, CRB deleted, RVB deleted. Each list of
// siblings is what the steps before the failing one have made and not yet removed.
INSTANTIATE_TEST_SUITE_P(
    Steps, MaintenanceRunStops,
    ::testing::Values(StopCase{"SpaceRule",
                               [](TempDrive&, platform::FaultInjectingFileServices& f) {
                                 f.SetDiskSpaceFree(0);
                               },
                               Holds::OldFile,
                               {}},
                      StopCase{"Copy",
                               [](TempDrive&, platform::FaultInjectingFileServices& f) {
                                 // A copy that runs out of space leaves no RVB file behind, and
                                 // the original is not touched.
                                 f.FailCall(FileOperation::kFileCopy, 1, ENOSPC);
                               },
                               Holds::OldFile,
                               {}},
                      StopCase{"Repair",
                               [](TempDrive& drive, platform::FaultInjectingFileServices&) {
                                 // The copy succeeds with any content, so the RVB file exists; the
                                 // repair is the first step that needs a real database.
                                 drive.WriteFile("data/stop.mdb", "no database");
                               },
                               Holds::OldText,
                               {"RVB"}},
                      StopCase{"Compaction",
                               [](TempDrive& drive, platform::FaultInjectingFileServices&) {
                                 // Compaction does not write over an existing target, so the file
                                 // put here stays and the original keeps its name.
                                 drive.WriteFile("data/stop.APB", "x");
                               },
                               Holds::OldFile,
                               {"RVB", "APB"}},
                      StopCase{"FirstRename",
                               [](TempDrive& drive, platform::FaultInjectingFileServices&) {
                                 // The compacted APB file is already complete at this point and is
                                 // left beside the original, which could not be renamed.
                                 drive.WriteFile("data/stop.CRB", "x");
                               },
                               Holds::OldFile,
                               {"RVB", "APB", "CRB"}},
                      StopCase{"SecondRename",
                               [](TempDrive&, platform::FaultInjectingFileServices& f) {
                                 // The original has become the CRB file and the compacted one is
                                 // still called APB, so nothing has the listed name. Both contents
                                 // are still on disk under their sibling names.
                                 f.FailCall(FileOperation::kRename, 2, EACCES);
                               },
                               Holds::Nothing,
                               {"RVB", "APB", "CRB"}},
                      StopCase{"FirstDeletion",
                               [](TempDrive&, platform::FaultInjectingFileServices& f) {
                                 // With an access error the RVB file stays too, so the second
                                 // deletion is not attempted; a file not found at the same place
                                 // lets the run carry on to it.
                                 f.FailCall(FileOperation::kKill, 1, EACCES);
                               },
                               Holds::CompactedFile,
                               {"RVB", "CRB"}},
                      StopCase{"SecondDeletion",
                               [](TempDrive&, platform::FaultInjectingFileServices& f) {
                                 f.FailCall(FileOperation::kKill, 2, EACCES);
                               },
                               Holds::CompactedFile,
                               {"RVB"}},
                      StopCase{"NoStep", Nothing, Holds::CompactedFile, {}}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace quorrel::test
