// quorrel-run, run as the built executable over a program directory on a temporary drive, and
// held against the window's own run over the same list.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>

#include "run/GoToWork.h"
#include "tests/platform/engine/maintenance/MaintenanceTestSupport.h"
#include "tests/run/RunFixture.h"
#include "tests/tools/ToolProcess.h"

namespace quorrel::test {
namespace {

namespace fs = std::filesystem;

// The spelling is part of what is compared: ProgressNamesEveryFileAndStep holds this text against
// the action of the third log row, so correcting it here alone fails that test.
constexpr const char* kFirstRenameAction = "Rename orignal as .CRB";

// Every line of a --json report as an object; a line that is no JSON object fails the test.
std::vector<QJsonObject> Objects(const std::string& out) {
  std::vector<QJsonObject> objects;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(line), &error);
    // These expectations do not stop the loop. A line that does not parse still adds an empty
    // object, so the number of objects equals the number of lines and a size check afterwards
    // speaks of the real output.
    EXPECT_EQ(error.error, QJsonParseError::NoError) << line;
    EXPECT_TRUE(document.isObject()) << line;
    objects.push_back(document.object());
  }
  return objects;
}

// Takes the first object that has both the type "file" and the name, where the name is the drive
// path as it was listed, not the host path. The summary object is passed over by its type.
QJsonObject FileObject(const std::vector<QJsonObject>& objects, const std::string& name) {
  for (const QJsonObject& object : objects) {
    if (object["type"] == "file" && object["file"].toString().toStdString() == name)
      return object;
  }
  // ADD_FAILURE records the failure and carries on. The empty object returned next makes the
  // caller's lookups give undefined values, so its own expectations fail too instead of crashing.
  ADD_FAILURE() << "no report for " << name;
  return {};
}

QJsonObject Summary(const std::vector<QJsonObject>& objects) {
  EXPECT_FALSE(objects.empty());
  // The expectation above does not leave the function, so back() is guarded here and again in the
  // return; calling it on an empty vector would be undefined behaviour.
  EXPECT_EQ(objects.empty() ? QJsonValue() : objects.back()["type"], QJsonValue("summary"))
      << "the summary comes last";
  return objects.empty() ? QJsonObject() : objects.back();
}

// Sizes are read through double, which holds whole numbers exactly up to 2^53, far above the file
// sizes made here. A null or missing value fails the expectation and then counts as 0.
std::int64_t Integer(const QJsonValue& value) {
  EXPECT_TRUE(value.isDouble()) << "not a number";
  return static_cast<std::int64_t>(value.toDouble());
}

// Adds up the database and whichever of its two SQLite side files exist. With a file of 40960
// bytes, a -wal of 8272 and no -journal the result is 49232; when none of the three exists it is
// 0.
std::int64_t SizeWithJournals(const fs::path& file) {
  std::int64_t size = 0;
  for (const char* suffix : {"", "-wal", "-journal"}) {
    std::error_code error;
    const auto length = fs::file_size(file.string() + suffix, error);
    // On failure file_size returns the largest unsigned value, which the cast would turn into -1.
    // The check keeps a missing side file from taking a byte off the sum.
    if (!error)
      size += static_cast<std::int64_t>(length);
  }
  return size;
}

// The run's fixture (a program directory made by setup's code, the window's controls, the
// message boxes recorded) with a settings file that gives quorrel-run the drive and the
// password, as setup would.
class QuorrelRunTest : public RunTest {
 protected:
  // The base class has already built fixture_ when this runs, so the program directory exists. A
  // test that needs other settings calls WriteSettings again before it starts the tool.
  QuorrelRunTest() { WriteSettings(ControlDatabaseFixture::kPassword); }

  void WriteSettings(const std::string& password) {
    // Truncating makes a second call replace the settings whole, so no line of the first password
    // is left. The stream closes at the end of the function, which puts the text on disk before a
    // child process reads it.
    std::ofstream ini(fixture_.HostProgramDirectory() / "Quorrel.ini", std::ios::trunc);
    ini << "[Drives]\nQ=" << fixture_.Drive().Root().string()
        << "\n\n[Engine]\nDefaultPassword=" << password << "\n";
  }

  ToolResult Tool(std::vector<std::string> arguments, const ToolInput& input = {}) {
    // The program directory goes in front of the test's own arguments. Cases that must name
    // another directory, or start without this one, call RunTool directly.
    arguments.insert(arguments.begin(), {"-C", fixture_.HostProgramDirectory().string()});
    return RunTool(arguments, temporary_.Path(), input);
  }

  const fs::path& Root() const { return fixture_.Drive().Root(); }
  // A snapshot of names and contents for the whole drive. Comparing two of them shows a file
  // added, removed or changed by a single byte, but not a changed timestamp or an empty directory.
  std::map<std::string, std::string> Everything() const { return FilesUnder(Root()); }
  void Restore(const std::map<std::string, std::string>& files) const {
    // Clearing the root first removes files that a run has added; writing the snapshot over them
    // would leave those behind. Directories come back only as parents of saved files, since the
    // snapshot holds no empty ones.
    for (const auto& entry : fs::directory_iterator(Root()))
      fs::remove_all(entry.path());
    for (const auto& [name, contents] : files) {
      fs::create_directories((Root() / name).parent_path());
      // Binary mode matters because the contents are database files, which must come back byte for
      // byte.
      std::ofstream(Root() / name, std::ios::binary) << contents;
    }
  }

  // What the child left in its temporary directory, but for Qt's own runtime directory (made
  // there when the environment names none).
  std::vector<std::string> TemporaryLeftovers() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(temporary_.Path())) {
      const std::string name = entry.path().filename().string();
      // rfind with position 0 can match only at the start, so this is a prefix test: "runtime-x"
      // is left out, while "my-runtime-x" would still be reported as a leftover.
      if (name.rfind("runtime-", 0) != 0)
        names.push_back(name);
    }
    return names;
  }

  // The TMPDIR of the child processes. It lives as long as the test, so what a run leaves there
  // can still be listed after the process has ended.
  ScratchDirectory temporary_;
};

// ---------------------------------------------------------------------------------------------
// The run.

TEST_F(QuorrelRunTest, ThreeFilesGiveTheWindowsRowsMessagesAndTheFiguresOnDisk) {
  const std::string kept = MakeDatabase("data\\kept.mdb");
  const std::string missing = fixture_.Drive().Path("data\\gone.mdb");
  const std::string excluded = MakeDatabase("data\\left.mdb", 60);
  List(kept);
  List(missing);
  List(excluded, false);
  // Taken once the list is complete and before the tool starts, so that Restore can later give the
  // window's run exactly the same starting point.
  const std::map<std::string, std::string> start = Everything();
  const std::int64_t keptBefore = static_cast<std::int64_t>(SizeOf(kept));
  const std::string excludedBytes = fixture_.Drive().ReadFile("data\\left.mdb");

  const ToolResult tool = Tool({"--yes", "--json"});
  EXPECT_EQ(tool.status, 1) << tool.err;
  // The rows and the size must be read now, because Restore below puts the drive back and the
  // traces of the tool's run go with it.
  const std::vector<LogRow> toolRows = LogRows();
  const std::int64_t keptAfter = static_cast<std::int64_t>(SizeOf(kept));
  EXPECT_LT(keptAfter, keptBefore) << "the compaction should have dropped the deleted rows";
  EXPECT_EQ(RowsIn(kept), 300);
  EXPECT_EQ(fixture_.Drive().ReadFile("data\\left.mdb"), excludedBytes);

  // The summary's figures are those of the files on disk.
  const std::vector<QJsonObject> objects = Objects(tool.out);
  // Three file objects, one for each listed file whether maintained, failed or skipped, and the
  // summary. ASSERT is used because the lookups below make no sense with another count.
  ASSERT_EQ(objects.size(), 4u) << tool.out;
  const QJsonObject keptReport = FileObject(objects, kept);
  EXPECT_EQ(keptReport["outcome"], "maintained");
  EXPECT_EQ(Integer(keptReport["sizeBefore"]), keptBefore);
  EXPECT_EQ(Integer(keptReport["sizeAfter"]), keptAfter);
  EXPECT_EQ(Integer(keptReport["reclaimed"]), keptBefore - keptAfter);
  const QJsonObject missingReport = FileObject(objects, missing);
  EXPECT_EQ(missingReport["outcome"], "failed");
  // A file that is not there has no size, and the report says so with null; a 0 would read as an
  // empty file.
  EXPECT_TRUE(missingReport["sizeBefore"].isNull());
  EXPECT_TRUE(missingReport["sizeAfter"].isNull());
  // The report holds one message for the missing file, although the same file accounts for all
  // three errors counted in the summary.
  ASSERT_EQ(missingReport["errors"].toArray().size(), 1);
  EXPECT_TRUE(missingReport["errors"][0].toString().startsWith(
      QString::fromStdString("Repairing " + missing + " ERROR: ")));
  const QJsonObject excludedReport = FileObject(objects, excluded);
  EXPECT_EQ(excludedReport["outcome"], "skipped");
  // A skipped file still reports its size, the same before and after, so it adds nothing to the
  // reclaimed total.
  EXPECT_EQ(Integer(excludedReport["sizeBefore"]), static_cast<std::int64_t>(excludedBytes.size()));
  EXPECT_EQ(Integer(excludedReport["sizeAfter"]), static_cast<std::int64_t>(excludedBytes.size()));
  const QJsonObject summary = Summary(objects);
  EXPECT_EQ(summary["maintained"], 1);
  EXPECT_EQ(summary["skipped"], 1);
  EXPECT_EQ(summary["failed"], 1);
  // Only the kept file contributes: the total equals its own reclaimed figure, with nothing from
  // the failed or skipped one.
  EXPECT_EQ(Integer(summary["reclaimed"]), keptBefore - keptAfter);
  EXPECT_EQ(summary["exitStatus"], 1);

  // The window's run over the same list, from the same files.
  Restore(start);
  // Proves that Restore has emptied the log. With rows of the first run still in it, the
  // comparison with toolRows below would fail for the wrong reason.
  ASSERT_TRUE(LogRows().empty());
  // The answer has to be queued before GoToWork, because the recorded message boxes have nobody to
  // answer them. The tool's run was given --yes instead.
  boxes_.QueueAnswer(6);
  BindData1();
  const std::int16_t windowErrors = GoToWork(window_);
  EXPECT_EQ(LogRows(), toolRows);
  EXPECT_EQ(summary["errorCount"], windowErrors);
  EXPECT_EQ(windowErrors, 3) << "the missing file: its length, its copy, its repair";

  // Every box the window showed, in the same order, as "title: text" on stderr.
  ASSERT_FALSE(boxes_.Boxes().empty());
  // Where the next search begins. Moving it to each hit means a box that appears on stderr before
  // its predecessor is not found, which is how the order is checked. A miss leaves it alone, so
  // later boxes are still looked for.
  std::size_t at = 0;
  for (const RecordingMessageBoxes::Box& box : boxes_.Boxes()) {
    const std::size_t found = tool.err.find(box.title + ": " + box.text, at);
    EXPECT_NE(found, std::string::npos) << box.title << ": " << box.text << "\nin\n" << tool.err;
    if (found != std::string::npos)
      at = found;
  }
  EXPECT_EQ(TemporaryLeftovers(), std::vector<std::string>{});
}

TEST_F(QuorrelRunTest, ProgressNamesEveryFileAndStep) {
  const std::string kept = MakeDatabase("kept.mdb", 30);
  List(kept);
  const ToolResult tool = Tool({"--yes"});
  EXPECT_EQ(tool.status, 0) << tool.err;
  // stderr is no terminal here: plain lines, a line for the file and one for each step.
  EXPECT_NE(tool.err.find("[1/1] " + kept + "\n"), std::string::npos) << tool.err;
  // The steps are compared as printed, including the spelling of the rename step. The list makes
  // std::string elements, since each one is built with a path that is known only at run time.
  for (const std::string& step : {"Copying " + kept, "Repairing " + kept, "Compacting " + kept,
                                  "Renaming " + kept + " with CRB exenstion",
                                  "Deleting " + fixture_.Drive().Path("kept.RVB")}) {
    // The two leading blanks and the closing newline are part of the match, so a step followed by
    // more text on its line does not count.
    EXPECT_NE(tool.err.find("  " + step + "\n"), std::string::npos) << step << "\n" << tool.err;
  }
  EXPECT_NE(tool.out.find("Files maintained: 1, skipped: 0, failed: 0. Errors: 0."),
            std::string::npos)
      << tool.out;
  // One maintained file writes six log rows. TerminalAnswer relies on the same number to tell that
  // a confirmed run really took place.
  EXPECT_EQ(LogRows().size(), 6u);
  EXPECT_EQ(LogRows().at(2).action, kFirstRenameAction);
}

// One way of failing to start. An empty spoil leaves the program directory as the fixture made it;
// programDirectoryGiven is false when the arguments bring their own -C, which Tool would otherwise
// precede with the real directory.
struct StartCase {
  const char* label;
  std::vector<std::string> arguments;
  // Spoils the program directory before the run.
  std::function<void(QuorrelRunTest&)> spoil;
  bool programDirectoryGiven = true;
};

// Its methods are public because the lambdas in the case table call them from outside. Those
// lambdas receive a QuorrelRunTest, as StartCase is declared before this class; the cast down
// holds because the running test derives from CouldNotStart.
class CouldNotStart : public QuorrelRunTest, public ::testing::WithParamInterface<StartCase> {
 public:
  void WrongPassword() { WriteSettings("not-the-password"); }
  void NoControlDatabase() { fs::remove(fixture_.HostProgramDirectory() / "Files.mdb"); }
};

TEST_P(CouldNotStart, ExitsTwoTouchingNothing) {
  const std::string kept = MakeDatabase("kept.mdb", 30);
  List(kept);
  if (GetParam().spoil)
    GetParam().spoil(*this);
  // Taken after spoiling, so the damage done by the test itself is not mistaken for something the
  // tool changed.
  const std::map<std::string, std::string> before = Everything();

  std::vector<std::string> arguments = GetParam().arguments;
  const ToolResult tool =
      GetParam().programDirectoryGiven ? Tool(arguments) : RunTool(arguments, temporary_.Path());
  // Status 2 means that no work was begun, as opposed to 1, which the other tests expect when an
  // included file failed or was found damaged or missing.
  EXPECT_EQ(tool.status, 2) << tool.err;
  EXPECT_FALSE(tool.err.empty()) << "it should say why";
  EXPECT_EQ(Everything(), before);
}

// The first case has neither --yes nor a terminal, since RunTool connects stdin to /dev/null, so
// there is no way to confirm. The labels become test names, for which GoogleTest takes letters,
// digits and underscores and wants no duplicates.
INSTANTIATE_TEST_SUITE_P(
    Cases, CouldNotStart,
    ::testing::Values(
        StartCase{"no_yes_without_terminal", {}, nullptr},
        StartCase{
            "missing_program_directory", {"--yes", "-C", "/nonexistent/quorrel"}, nullptr, false},
        StartCase{"log_on_refused",
                  {"--yes"},
                  [](QuorrelRunTest& test) { static_cast<CouldNotStart&>(test).WrongPassword(); }},
        StartCase{"log_on_refused_for_check",
                  {"--check"},
                  [](QuorrelRunTest& test) { static_cast<CouldNotStart&>(test).WrongPassword(); }},
        StartCase{
            "no_control_database",
            {"--yes"},
            [](QuorrelRunTest& test) { static_cast<CouldNotStart&>(test).NoControlDatabase(); }},
        StartCase{"unknown_option", {"--yes", "--frobnicate"}, nullptr},
        StartCase{"stray_argument", {"--yes", "extra"}, nullptr}),
    [](const ::testing::TestParamInfo<StartCase>& info) { return info.param.label; });

struct InformationCase {
  const char* label;
  const char* option;
  const char* shows;
};

class Information : public QuorrelRunTest, public ::testing::WithParamInterface<InformationCase> {};

// Help and version need no program directory and look at none.
TEST_P(Information, IsShownWithoutTouchingAnything) {
  const std::string kept = MakeDatabase("kept.mdb", 30);
  List(kept);
  const std::map<std::string, std::string> before = Everything();
  // The directory named here does not exist and makes an ordinary run exit with 2, as the
  // missing_program_directory case shows. A status of 0 therefore proves that it was not looked
  // at.
  const ToolResult tool =
      RunTool({GetParam().option, "-C", "/nonexistent/quorrel"}, temporary_.Path());
  EXPECT_EQ(tool.status, 0) << tool.err;
  EXPECT_NE(tool.out.find(GetParam().shows), std::string::npos) << tool.out;
  EXPECT_EQ(Everything(), before);
}

// The version text is joined from adjacent literals, so QUORREL_VERSION has to be a string
// literal. The newline ends the match, which rules out anything after the version.
INSTANTIATE_TEST_SUITE_P(
    Cases, Information,
    ::testing::Values(InformationCase{"help", "--help", "-C, --directory <DIR>"},
                      InformationCase{"version", "--version", "quorrel-run " QUORREL_VERSION "\n"}),
    [](const ::testing::TestParamInfo<InformationCase>& info) { return info.param.label; });

// What is typed at the question and what must follow. A rows value of 0 stands for a run that was
// not begun, and the test then also requires an unchanged drive.
struct AnswerCase {
  const char* label;
  const char* typed;
  int status;
  std::size_t rows;
};

class TerminalAnswer : public QuorrelRunTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(TerminalAnswer, IsTheConfirmation) {
  const std::string kept = MakeDatabase("kept.mdb", 30);
  List(kept);
  const std::map<std::string, std::string> before = Everything();
  // Without --yes and with a terminal the tool has to ask. RunTool adds the newline, so an empty
  // typed text is Enter alone.
  const ToolResult tool = Tool({}, ToolInput{true, GetParam().typed});
  EXPECT_NE(tool.err.find("Confirm Begin: Ok to begin? [y/N] "), std::string::npos) << tool.err;
  EXPECT_EQ(tool.status, GetParam().status) << tool.err;
  EXPECT_EQ(LogRows().size(), GetParam().rows);
  if (GetParam().rows > 0) {
    // The bar closes its bracket before the count. The plain progress line puts the count inside,
    // as "[1/1] ", so this text tells the two forms apart.
    EXPECT_NE(tool.err.find("] 1/1 "), std::string::npos) << "a bar on the terminal\n" << tool.err;
  }
  if (GetParam().rows == 0) {
    EXPECT_EQ(Everything(), before);
  }
}

// Blanks around the answer and capital letters do not matter, as " Yes " shows. Anything that is
// not a yes, Enter alone and "ok" included, refuses with status 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, TerminalAnswer,
    ::testing::Values(AnswerCase{"yes", "y", 0, 6}, AnswerCase{"yes_in_words", " Yes ", 0, 6},
                      AnswerCase{"no", "n", 2, 0}, AnswerCase{"nothing", "", 2, 0},
                      AnswerCase{"anything_else", "ok", 2, 0}),
    [](const ::testing::TestParamInfo<AnswerCase>& info) { return info.param.label; });

// ---------------------------------------------------------------------------------------------
// The check.

TEST_F(QuorrelRunTest, CheckChangesNothingAndTellsSoundFromDamaged) {
  // The same file has two names: host() is for the helpers that write to the real file system,
  // path() for the list and for finding the file in the report.
  const auto host = [&](const char* name) { return fixture_.Drive().HostPath(name); };
  const auto path = [&](const char* name) { return fixture_.Drive().Path(name); };
  MakeSample(host("sound.mdb"), SampleOptions{});
  MakeSample(host("damaged.mdb"), SampleOptions{});
  // A leaf in the middle of the table is overwritten, for example index 4 of 9. The file can still
  // be opened, so the damage shows only when the table's pages are read.
  const std::vector<Page> leaves = PagesOf(host("damaged.mdb"), "items", "leaf");
  OverwritePages(host("damaged.mdb"), {leaves.at(leaves.size() / 2).number}, 4096);
  SampleOptions wal;
  wal.wal = true;
  MakeSample(host("wal.mdb"), wal);
  AppendInWal(host("wal.mdb"), 5001, 5100);
  // An interrupted transaction: the file alone holds half-written pages, its journal the
  // committed ones. Read without its journal it would not be the database its owner committed.
  MakeSample(host("hot.mdb"), SampleOptions{});
  RunHelper("crash", host("hot.mdb"));
  // Without the journal this file would be an ordinary sound one and the case would prove nothing,
  // so the test stops here.
  ASSERT_TRUE(fs::exists(host("hot.mdb-journal")));
  MakeSample(host("held.mdb"), SampleOptions{});
  MakeSample(host("excluded.mdb"), SampleOptions{});
  for (const char* name :
       {"sound.mdb", "damaged.mdb", "wal.mdb", "hot.mdb", "held.mdb", "missing.mdb"})
    List(path(name));
  List(path("excluded.mdb"), false);

  HelperProcess holder("hold-idle", host("held.mdb"));
  // Waiting makes sure that the other process has the file before the check starts; otherwise
  // inUse would depend on which of the two was faster.
  holder.WaitFor("ready");
  // Taken once the holder is ready, so that whatever its opening did to the files is already part
  // of the snapshot.
  const std::map<std::string, std::string> before = Everything();
  const ToolResult tool = Tool({"--check", "--json"});
  EXPECT_EQ(Everything(), before) << "the check must leave every byte as it was";
  EXPECT_TRUE(LogRows().empty());
  EXPECT_EQ(TemporaryLeftovers(), std::vector<std::string>{}) << "the private copies must be gone";
  EXPECT_EQ(tool.status, 1) << tool.err;

  // What the report must say of one file. For a missing file only exists is examined, since the
  // loop goes on to the next file before the other values.
  struct Expected {
    const char* name;
    bool exists;
    bool sound;
    bool inUse;
  };
  const std::vector<QJsonObject> objects = Objects(tool.out);
  for (const Expected& expected :
       {Expected{"sound.mdb", true, true, false}, Expected{"damaged.mdb", true, false, false},
        Expected{"wal.mdb", true, true, false}, Expected{"hot.mdb", true, true, false},
        Expected{"held.mdb", true, true, true}, Expected{"excluded.mdb", true, true, false},
        Expected{"missing.mdb", false, false, false}}) {
    SCOPED_TRACE(expected.name);
    const QJsonObject report = FileObject(objects, path(expected.name));
    EXPECT_EQ(report["exists"], expected.exists);
    if (!expected.exists)
      continue;
    EXPECT_EQ(report["sound"], expected.sound) << report["verdict"].toString().toStdString();
    EXPECT_EQ(report["verdict"] == "ok", expected.sound);
    EXPECT_EQ(report["inUse"], expected.inUse);
    // The size includes the side files, so wal.mdb and hot.mdb report more than the database file
    // alone.
    EXPECT_EQ(Integer(report["size"]), SizeWithJournals(host(expected.name)));
    // A damaged file gets null here, not 0, because what a compaction would reclaim is unknown; a
    // sound one must give a value, even if it is 0.
    EXPECT_EQ(report["reclaimable"].isNull(), !expected.sound);
  }
  EXPECT_EQ(FileObject(objects, path("excluded.mdb"))["included"], false);
  const QJsonObject summary = Summary(objects);
  // The excluded file counts in the summary like the others: 5 sound, 1 damaged and 1 missing make
  // the 7 listed.
  EXPECT_EQ(summary["listed"], 7);
  EXPECT_EQ(summary["sound"], 5);
  EXPECT_EQ(summary["damaged"], 1);
  EXPECT_EQ(summary["missing"], 1);
  holder.Finish();
}

struct StatusCase {
  const char* label;
  bool damagedIncluded;
  bool missingIncluded;
  int status;
};

class CheckStatus : public QuorrelRunTest, public ::testing::WithParamInterface<StatusCase> {};

// The same three files are listed in each case and only their inclusion changes. The printed
// counts therefore stay the same while the exit status goes from 0 to 1.
TEST_P(CheckStatus, CountsIncludedFilesOnly) {
  MakeSample(fixture_.Drive().HostPath("sound.mdb"), SampleOptions{});
  const fs::path damaged = fixture_.Drive().HostPath("damaged.mdb");
  MakeSample(damaged, SampleOptions{});
  OverwritePages(damaged, {PagesOf(damaged, "items", "leaf").at(3).number}, 4096);
  List(fixture_.Drive().Path("sound.mdb"));
  List(fixture_.Drive().Path("damaged.mdb"), GetParam().damagedIncluded);
  List(fixture_.Drive().Path("missing.mdb"), GetParam().missingIncluded);
  const ToolResult tool = Tool({"--check"});
  EXPECT_EQ(tool.status, GetParam().status) << tool.out << tool.err;
  EXPECT_NE(tool.out.find("Files listed: 3; sound: 1, damaged: 1, missing: 1."), std::string::npos)
      << tool.out;
}

INSTANTIATE_TEST_SUITE_P(Cases, CheckStatus,
                         ::testing::Values(StatusCase{"only_sound_included", false, false, 0},
                                           StatusCase{"damaged_included", true, false, 1},
                                           StatusCase{"missing_included", false, true, 1}),
                         [](const ::testing::TestParamInfo<StatusCase>& info) {
                           return info.param.label;
                         });

// What the check says a compaction reclaims, against what the run's compaction then reclaims.
struct SpaceCase {
  const char* label;
  std::function<void(QuorrelRunTest&, const fs::path&)> make;
};

class Reclaimable : public QuorrelRunTest, public ::testing::WithParamInterface<SpaceCase> {
 public:
  void Spread(const std::string& name) { MakeDatabase(name, 600); }
};

TEST_P(Reclaimable, IsWithinOnePageOfWhatTheRunReclaims) {
  const fs::path file = fixture_.Drive().HostPath("space.mdb");
  GetParam().make(*this, file);
  List(fixture_.Drive().Path("space.mdb"));

  // The check goes first, on the untouched file. Once the run has compacted it, there would be
  // nothing left to estimate.
  const ToolResult check = Tool({"--check", "--json"});
  ASSERT_EQ(check.status, 0) << check.err;
  const QJsonObject report = FileObject(Objects(check.out), fixture_.Drive().Path("space.mdb"));
  const std::int64_t reclaimable = Integer(report["reclaimable"]);
  const std::int64_t pageSize = Integer(report["pageSize"]);

  // Pages still in the write-ahead log count as used space. Measuring the database file alone
  // would make the case with a log look as if the run had made it grow.
  const std::int64_t before = SizeWithJournals(file);
  const ToolResult run = Tool({"--yes"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::int64_t reclaimed = before - SizeWithJournals(file);
  // The difference may go either way, hence the absolute value. With pages of 4096 bytes, an
  // estimate of 40960 against 36864 reclaimed just passes and one against 32768 fails.
  EXPECT_LE(std::llabs(reclaimable - reclaimed), pageSize)
      << "check said " << reclaimable << ", the run reclaimed " << reclaimed;
}

INSTANTIATE_TEST_SUITE_P(Cases, Reclaimable,
                         ::testing::Values(SpaceCase{"nothing_to_reclaim",
                                                     [](QuorrelRunTest&, const fs::path& file) {
                                                       MakeSample(file, {});
                                                     }},
                                           SpaceCase{"free_pages",
                                                     [](QuorrelRunTest&, const fs::path& file) {
                                                       SampleOptions options;
                                                       options.fillerRows = 400;
                                                       MakeSample(file, options);
                                                     }},
                                           SpaceCase{"rows_deleted_across_every_page",
                                                     [](QuorrelRunTest& test, const fs::path&) {
                                                       // The path argument is not used: Spread makes the
                                                       // database by its drive name, and that is the same
                                                       // space.mdb the test then lists.
                                                       static_cast<Reclaimable&>(test).Spread(
                                                           "space.mdb");
                                                     }},
                                           SpaceCase{"pages_still_in_the_wal",
                                                     [](QuorrelRunTest&, const fs::path& file) {
                                                       SampleOptions options;
                                                       options.wal = true;
                                                       options.fillerRows = 200;
                                                       MakeSample(file, options);
                                                       AppendInWal(file, 5001, 5300);
                                                     }},
                                           SpaceCase{"large_pages",
                                                     [](QuorrelRunTest&, const fs::path& file) {
                                                       SampleOptions options;
                                                       // The tolerance is read from the report's pageSize,
                                                       // so in this case it grows to 16384 bytes along with
                                                       // the pages.
                                                       options.pageSize = 16384;
                                                       options.fillerRows = 300;
                                                       MakeSample(file, options);
                                                     }}),
                         [](const ::testing::TestParamInfo<SpaceCase>& info) {
                           return info.param.label;
                         });

}  // namespace
}  // namespace quorrel::test
