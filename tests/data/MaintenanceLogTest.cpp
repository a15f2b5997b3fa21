#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QSignalSpy>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "data/MaintenanceLog.h"
#include "data/ResultsView.h"
#include "platform/core/DateTime.h"
#include "platform/engine/DatabaseEngine.h"
#include "platform/engine/SqliteConnection.h"
#include "platform/engine/SqliteStatement.h"
#include "platform/toolkit/DBGrid.h"
#include "platform/toolkit/DataControl.h"
#include "platform/toolkit/MousePointer.h"
#include "tests/support/ControlDatabaseFixture.h"
#include "tests/support/RecordingMessageBoxes.h"

namespace quorrel::test {
namespace {

// The results page as the log operations see it: Data2 over the log query and its grid.
class TestResultsView : public ResultsView {
 public:
  TestResultsView() { grid_.SetDataSource(&data2_); }
  platform::DataControl& Data2() override { return data2_; }
  platform::DBGrid& DBGrid2() override { return grid_; }

 private:
  platform::DataControl data2_;
  platform::DBGrid grid_;
};

class MaintenanceLog : public ::testing::Test {
 protected:
  struct Row {
    std::string fileName, action, outcome, logDateTime;
  };

  std::vector<Row> Rows() {
    platform::SqliteConnection db(fixture_.HostProgramDirectory() / "Files.mdb",
                                  platform::SqliteConnection::Mode::ReadOnly);
    platform::SqliteStatement select(
        db, "SELECT FileName, Action, Outcome, LogDateTime FROM tblLog ORDER BY rowid");
    std::vector<Row> rows;
    while (select.Step()) {
      rows.push_back(
          {select.ColumnText(0), select.ColumnText(1), select.ColumnText(2), select.ColumnText(3)});
    }
    return rows;
  }

  void BindData2() {
    view_.Data2().SetDatabaseName(fixture_.ControlDatabase());
    view_.Data2().SetRecordSource("qryLogResults");
    view_.Data2().SetRecordsetType(platform::RecordsetType::Snapshot);
    view_.Data2().Refresh();
    view_.DBGrid2().Refresh();
  }

  void RemoveControlDatabase() {
    std::filesystem::remove(fixture_.HostProgramDirectory() / "Files.mdb");
  }

  ControlDatabaseFixture fixture_;
  RecordingMessageBoxes boxes_;
  TestResultsView view_;
};

struct EntryCase {
  const char* name;
  std::string fileName, action, outcome;
};

class MaintenanceLogAppend : public MaintenanceLog,
                             public ::testing::WithParamInterface<EntryCase> {};

// The texts are stored as given, blanks and length included; the date and time come from the
// database.
TEST_P(MaintenanceLogAppend, WritesTheTextsUnchanged) {
  const EntryCase& c = GetParam();
  const platform::DateTime before = platform::DateTime::Now();

  AddLogEntry(c.fileName, c.action, c.outcome);

  const auto rows = Rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].fileName, c.fileName);
  EXPECT_EQ(rows[0].action, c.action);
  EXPECT_EQ(rows[0].outcome, c.outcome);
  const auto stamped = platform::DateTime::FromIso(rows[0].logDateTime);
  ASSERT_TRUE(stamped.has_value()) << rows[0].logDateTime;
  EXPECT_GE(*stamped, before);
  EXPECT_TRUE(boxes_.Boxes().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Texts, MaintenanceLogAppend,
    ::testing::Values(
        EntryCase{"OkRow", "Q:\\data\\sales.mdb", "Repair", "Ok"},
        EntryCase{"LeadingBlanks", "No Data File", "  ERROR: Overflow", "Error"},
        EntryCase{"LongPathAndQuotes", "Q:\\" + std::string(400, 'd') + "\\it's \"x\".mdb",
                  "Renaming Q:\\" + std::string(400, 'd') +
                      " with CRB exenstion ERROR: " + std::string(300, 'e'),
                  "Error"},
        EntryCase{"NonAscii", "Q:\\donn\xC3\xA9\x65s\\b\xC3\xA4r.mdb", "Repair", "Ok"}),
    [](const auto& info) { return info.param.name; });

TEST_F(MaintenanceLog, AppendWithoutTheControlDatabaseReportsOnceAndReturns) {
  RemoveControlDatabase();
  platform::SetMousePointer(platform::pointer::kHourglass);

  AddLogEntry("Q:\\a.mdb", "Repair", "Ok");

  ASSERT_EQ(boxes_.Boxes().size(), 1u);
  EXPECT_EQ(boxes_.Boxes()[0].title, "Add Log Entry");
  EXPECT_EQ(boxes_.Boxes()[0].style, 48);
  EXPECT_EQ(boxes_.Boxes()[0].text.rfind("Error:", 0), 0u);
  EXPECT_GT(boxes_.Boxes()[0].text.size(), 6u);
  // The pointer is the caller's.
  EXPECT_EQ(platform::MousePointer(), platform::pointer::kHourglass);
  platform::SetMousePointer(platform::pointer::kDefault);
}

TEST_F(MaintenanceLog, AppendWithoutTheLogTableReportsOnceAndReturns) {
  {
    platform::SqliteConnection db(fixture_.HostProgramDirectory() / "Files.mdb",
                                  platform::SqliteConnection::Mode::ReadWrite);
    db.Execute("DROP VIEW qryLogResults; DROP TABLE tblLog;");
  }
  AddLogEntry("Q:\\a.mdb", "Repair", "Ok");
  ASSERT_EQ(boxes_.Boxes().size(), 1u);
  EXPECT_EQ(boxes_.Boxes()[0].title, "Add Log Entry");
}

TEST_F(MaintenanceLog, RowsAppendedWhileTheLogIsShownAppearAtTheNextRefresh) {
  AddLogEntry("Q:\\a.mdb", "Repair", "Ok");
  BindData2();
  ASSERT_EQ(view_.DBGrid2().RowCount(), 1);

  AddLogEntry("Q:\\b.mdb", "Repair", "Ok");
  EXPECT_EQ(view_.DBGrid2().RowCount(), 1);

  view_.Data2().Refresh();
  view_.DBGrid2().Refresh();
  EXPECT_EQ(view_.DBGrid2().RowCount(), 2);
}

TEST_F(MaintenanceLog, ClearingDeletesEveryRowAndRefreshesTheShownLog) {
  for (int i = 0; i < 5; ++i)
    AddLogEntry("Q:\\a.mdb", "Repair", "Ok");
  BindData2();
  ASSERT_EQ(view_.DBGrid2().RowCount(), 5);

  ClearLogTable(view_);

  EXPECT_TRUE(Rows().empty());
  EXPECT_EQ(view_.DBGrid2().RowCount(), 0);
  EXPECT_TRUE(boxes_.Boxes().empty());
  EXPECT_EQ(platform::MousePointer(), platform::pointer::kDefault);
}

TEST_F(MaintenanceLog, ClearingAnEmptyLogShowsNothingAndStillRefreshes) {
  BindData2();
  AddLogEntry("Q:\\late.mdb", "Repair", "Ok");  // written after Data2 took its copy
  {
    platform::SqliteConnection db(fixture_.HostProgramDirectory() / "Files.mdb",
                                  platform::SqliteConnection::Mode::ReadWrite);
    db.Execute("DELETE FROM tblLog");
  }
  ASSERT_EQ(view_.DBGrid2().RowCount(), 0);

  ClearLogTable(view_);

  EXPECT_TRUE(boxes_.Boxes().empty());
  EXPECT_EQ(platform::MousePointer(), platform::pointer::kDefault);
  EXPECT_EQ(view_.DBGrid2().RowCount(), 0);
}

TEST_F(MaintenanceLog, ClearingWhenTheControlDatabaseCannotBeOpenedReportsOnce) {
  AddLogEntry("Q:\\a.mdb", "Repair", "Ok");
  BindData2();
  RemoveControlDatabase();
  QSignalSpy refreshed(&view_.Data2(), &platform::DataControl::Reopened);

  ClearLogTable(view_);

  EXPECT_EQ(refreshed.count(), 1);
  ASSERT_EQ(boxes_.Boxes().size(), 1u);
  EXPECT_EQ(boxes_.Boxes()[0].title, "Clear Log");
  EXPECT_EQ(boxes_.Boxes()[0].style, 48);
  EXPECT_EQ(platform::MousePointer(), platform::pointer::kDefault);
}

TEST_F(MaintenanceLog, AnErrorOfTheExitStepsIsReportedOnceMore) {
  // Data2 names a source that does not exist: the clearing works, refreshing it fails.
  AddLogEntry("Q:\\a.mdb", "Repair", "Ok");
  view_.Data2().SetDatabaseName(fixture_.ControlDatabase());
  view_.Data2().SetRecordSource("qryNoSuchQuery");

  ClearLogTable(view_);

  EXPECT_TRUE(Rows().empty());
  ASSERT_EQ(boxes_.Boxes().size(), 1u);
  EXPECT_EQ(boxes_.Boxes()[0].title, "Clear Log");
  EXPECT_EQ(platform::MousePointer(), platform::pointer::kDefault);
}

TEST_F(MaintenanceLog, BothTheClearingAndItsExitStepsFailingGiveTwoReports) {
  RemoveControlDatabase();

  ClearLogTable(view_);  // Data2 was never bound

  ASSERT_EQ(boxes_.Boxes().size(), 2u);
  EXPECT_EQ(boxes_.Boxes()[0].title, "Clear Log");
  EXPECT_EQ(boxes_.Boxes()[1].title, "Clear Log");
  EXPECT_EQ(platform::MousePointer(), platform::pointer::kDefault);
}

// A control database made before setup chose WAL mode is switched by the first log operation
// that opens it, and the operation does its work as before.
struct SwitchCase {
  const char* name;
  std::function<void(ResultsView&)> operation;
  std::size_t rowsAfter;
};

class MaintenanceLogSwitch : public MaintenanceLog,
                             public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(MaintenanceLogSwitch, PutsARollbackControlDatabaseInWalMode) {
  const std::filesystem::path file = fixture_.HostProgramDirectory() / "Files.mdb";
  {
    platform::SqliteConnection db(file, platform::SqliteConnection::Mode::ReadWrite);
    db.Execute(
        "PRAGMA journal_mode=DELETE; INSERT INTO tblLog (FileName, Action, Outcome) "
        "VALUES ('Q:\\old.mdb', 'Repair', 'Ok')");
  }
  BindData2();  // the results page shows the log, as when Clear Log is pressed
  GetParam().operation(view_);
  EXPECT_TRUE(boxes_.Boxes().empty());
  EXPECT_EQ(Rows().size(), GetParam().rowsAfter);
  platform::SqliteConnection db(file, platform::SqliteConnection::Mode::ReadOnly);
  platform::SqliteStatement mode(db, "PRAGMA journal_mode");
  ASSERT_TRUE(mode.Step());
  EXPECT_EQ(mode.ColumnText(0), "wal");
}

INSTANTIATE_TEST_SUITE_P(
    Operations, MaintenanceLogSwitch,
    ::testing::Values(SwitchCase{"AddLogEntry",
                                 [](ResultsView&) { AddLogEntry("Q:\\a.mdb", "Repair", "Ok"); }, 2},
                      SwitchCase{"ClearLogTable", [](ResultsView& view) { ClearLogTable(view); },
                                 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Clearing a log while the results page shows it: the page's snapshot must not hold the
// write-ahead log back, or every deleted row would add a page to it. SQLite folds the log
// back into the file every 1000 pages when nothing holds it.
TEST_F(MaintenanceLog, ClearingWithTheLogShownKeepsTheWriteAheadLogSmall) {
  const std::filesystem::path file = fixture_.HostProgramDirectory() / "Files.mdb";
  {
    platform::SqliteConnection db(file, platform::SqliteConnection::Mode::ReadWrite);
    db.Execute(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1500) "
        "INSERT INTO tblLog (FileName, Action, Outcome) SELECT 'Q:\\a.mdb', 'Repair', 'Ok' "
        "FROM n");
  }
  BindData2();
  ASSERT_EQ(view_.DBGrid2().RowCount(), 1500);
  // Keeps the log file in place, whoever closes last.
  platform::SqliteConnection holder(file, platform::SqliteConnection::Mode::ReadOnly);

  ClearLogTable(view_);

  EXPECT_TRUE(Rows().empty());
  EXPECT_EQ(view_.DBGrid2().RowCount(), 0);
  EXPECT_TRUE(boxes_.Boxes().empty());
  EXPECT_LT(std::filesystem::file_size(file.string() + "-wal"), 1200u * 4096u);
}

// What may become of the control database between two log rows while the workspace keeps the
// first row's connection: the second row must land in the file the name leads to then, and
// the kept connection, let go, must not fold its log into that file nor remove the log that
// another connection (Data1's, say) keeps beside it. `fresh` is a database of its own with
// one row, 'Q:\fresh.mdb'.
struct ReplacementCase {
  const char* name;
  std::function<void(const std::filesystem::path& file, const std::filesystem::path& fresh)>
      replace;
  // Whether another connection opens the new file and writes a row before the second one.
  bool holder;
};

class MaintenanceLogReplaced : public MaintenanceLog,
                               public ::testing::WithParamInterface<ReplacementCase> {};

void RemoveIndexAndLog(const std::filesystem::path& file) {
  std::filesystem::remove(file.string() + "-wal");
  std::filesystem::remove(file.string() + "-shm");
}

TEST_P(MaintenanceLogReplaced, TheNextRowGoesToTheFileThatNowHasTheName) {
  const std::filesystem::path file = fixture_.HostProgramDirectory() / "Files.mdb";
  const std::filesystem::path fresh = fixture_.HostProgramDirectory() / "fresh.mdb";
  {
    platform::SqliteConnection db(file, platform::SqliteConnection::Mode::ReadWrite);
    db.Execute("VACUUM INTO '" + fresh.string() + "'");
  }
  {
    platform::SqliteConnection db(fresh, platform::SqliteConnection::Mode::ReadWrite);
    db.Execute(
        "INSERT INTO tblLog (FileName, Action, Outcome) VALUES ('Q:\\fresh.mdb', 'Repair', "
        "'Ok')");
  }
  // An hour back, so that a change in place shows in the times whatever the clock's grain.
  std::filesystem::last_write_time(file,
                                   std::filesystem::last_write_time(file) - std::chrono::hours(1));
  AddLogEntry("Q:\\first.mdb", "Repair", "Ok");

  GetParam().replace(file, fresh);
  std::optional<platform::SqliteConnection> holder;
  if (GetParam().holder) {
    holder.emplace(file, platform::SqliteConnection::Mode::ReadWrite);
    holder->Execute(
        "PRAGMA journal_mode=WAL; INSERT INTO tblLog (FileName, Action, Outcome) VALUES "
        "('Q:\\holder.mdb', 'Repair', 'Ok')");
  }
  AddLogEntry("Q:\\second.mdb", "Repair", "Ok");
  EXPECT_TRUE(boxes_.Boxes().empty());

  std::vector<std::string> names;
  for (const Row& row : Rows())
    names.push_back(row.fileName);
  std::vector<std::string> expected{"Q:\\fresh.mdb", "Q:\\second.mdb"};
  if (GetParam().holder)
    expected.insert(expected.begin() + 1, "Q:\\holder.mdb");
  EXPECT_EQ(names, expected);
  platform::SqliteConnection db(file, platform::SqliteConnection::Mode::ReadOnly);
  platform::SqliteStatement check(db, "PRAGMA integrity_check");
  ASSERT_TRUE(check.Step());
  EXPECT_EQ(check.ColumnText(0), "ok");
}

INSTANTIATE_TEST_SUITE_P(
    Replacements, MaintenanceLogReplaced,
    ::testing::Values(
        ReplacementCase{"DeletedWithItsLogAndMadeAnew",
                        [](const std::filesystem::path& file, const std::filesystem::path& fresh) {
                          RemoveIndexAndLog(file);
                          std::filesystem::remove(file);
                          std::filesystem::copy_file(fresh, file);
                        },
                        true},
        ReplacementCase{"RenamedOver",
                        [](const std::filesystem::path& file, const std::filesystem::path& fresh) {
                          const std::filesystem::path made = file.string() + ".new";
                          std::filesystem::copy_file(fresh, made);
                          RemoveIndexAndLog(file);
                          std::filesystem::rename(made, file);
                        },
                        true},
        // As cp restores a backup: the same inode, written over. Another connection on it
        // in this process would share the kept one's index, so none is opened.
        ReplacementCase{"WrittenOverInPlace",
                        [](const std::filesystem::path& file, const std::filesystem::path& fresh) {
                          RemoveIndexAndLog(file);
                          std::filesystem::copy_file(
                              fresh, file, std::filesystem::copy_options::overwrite_existing);
                        },
                        false}),
    [](const auto& info) { return std::string(info.param.name); });

// Between rows the kept connection holds no transaction: another connection writes and folds
// the whole log back into the file without waiting, and Clear Log deletes every row.
TEST_F(MaintenanceLog, TheKeptConnectionKeepsNoOtherWriterOrCheckpointWaiting) {
  const std::filesystem::path file = fixture_.HostProgramDirectory() / "Files.mdb";
  AddLogEntry("Q:\\a.mdb", "Repair", "Ok");
  AddLogEntry("Q:\\b.mdb", "Repair", "Ok");
  {
    platform::SqliteConnection other(file, platform::SqliteConnection::Mode::ReadWrite);
    sqlite3_busy_timeout(other.Handle(), 0);
    other.Execute(
        "BEGIN IMMEDIATE; INSERT INTO tblLog (FileName, Action, Outcome) VALUES ('Q:\\c.mdb', "
        "'Repair', 'Ok'); COMMIT");
    platform::SqliteStatement checkpoint(other, "PRAGMA wal_checkpoint(TRUNCATE)");
    ASSERT_TRUE(checkpoint.Step());
    EXPECT_EQ(checkpoint.ColumnInt64(0), 0) << "the checkpoint was kept waiting";
  }
  EXPECT_EQ(std::filesystem::file_size(file.string() + "-wal"), 0u);
  AddLogEntry("Q:\\d.mdb", "Repair", "Ok");
  EXPECT_EQ(Rows().size(), 4u);

  BindData2();
  ClearLogTable(view_);
  EXPECT_TRUE(Rows().empty());
  EXPECT_TRUE(boxes_.Boxes().empty());
}

// Let go with its file unchanged, the last connection on the control database folds the log
// back and removes it, as every log row's connection did when it closed.
TEST_F(MaintenanceLog, TheKeptConnectionLetGoFoldsTheLogBack) {
  const std::filesystem::path file = fixture_.HostProgramDirectory() / "Files.mdb";
  AddLogEntry("Q:\\a.mdb", "Repair", "Ok");
  ASSERT_TRUE(std::filesystem::exists(file.string() + "-wal"));
  platform::DBEngine().Workspaces(0).ReleaseKeptDatabase();
  EXPECT_FALSE(std::filesystem::exists(file.string() + "-wal"));
  EXPECT_EQ(Rows().size(), 1u);
}

}  // namespace
}  // namespace quorrel::test
