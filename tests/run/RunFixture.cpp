/*
 * Drives GoToWork end to end against a temporary drive and reads back what it left behind. A test
 * builds databases and lists them in tblFiles, binds Data1 to that table, then starts the run,
 * which works through the window's controls. Results are read afterwards from tblLog, the recorded
 * message boxes and the databases themselves. Listing comes before BindData1, since the Refresh
 * there is what loads the record source.
 */
#include "tests/run/RunFixture.h"

#include <ostream>

#include "platform/engine/SqliteConnection.h"
#include "platform/engine/SqliteStatement.h"
#include "run/GoToWork.h"

namespace quorrel::test {

TestRunWindow::TestRunWindow() {
  data1_.setObjectName("Data1");
  progressBar1_.setObjectName("ProgressBar1");
  label4_.setObjectName("Label4");
  start_.setObjectName("Start");
  finish_.setObjectName("Finish");
  finish_.setVisible(false);
}

void PrintTo(const LogRow& row, std::ostream* out) {
  *out << "{\"" << row.fileName << "\", \"" << row.action << "\", \"" << row.outcome << "\"}";
}

RunTest::RunTest() = default;

void RunTest::BindData1() {
  window_.Data1().SetDatabaseName(fixture_.ControlDatabase());
  window_.Data1().SetRecordSource("tblFiles");
  window_.Data1().Refresh();
}

// The answer is queued before GoToWork because the call does not return until the run is over;
// with nullopt nothing is queued.
void RunTest::Run(std::optional<int> answer) {
  if (answer)
    boxes_.QueueAnswer(*answer);
  GoToWork(window_);
}

std::string RunTest::MakeDatabase(const std::string& name, int rows) {
  fixture_.Drive().WriteFile(name, "");
  const std::filesystem::path host = fixture_.Drive().HostPath(name);
  std::filesystem::remove(host);
  platform::SqliteConnection db(host, platform::SqliteConnection::Mode::Create);
  db.Execute("CREATE TABLE t(id INTEGER PRIMARY KEY, v TEXT); BEGIN;");
  platform::SqliteStatement insert(db, "INSERT INTO t(v) VALUES (?)");
  const std::string filler(400, 'x');
  // Inserts half as many rows again as asked for, because the delete below removes every third id.
  // With rows = 300, ids 1 to 450 go in, 150 are multiples of 3, and 300 stay. An odd count works
  // too: 5 inserts 7, deletes ids 3 and 6, and leaves 5.
  for (int i = 0; i < rows + rows / 2; ++i) {
    insert.BindText(1, filler + std::to_string(i));
    insert.Step();
    insert.Reset();
  }
  db.Execute("COMMIT; DELETE FROM t WHERE id % 3 = 0;");
  return fixture_.Drive().Path(name);
}

void RunTest::List(const std::string& name, bool include) {
  fixture_.AddListedFile(name, "", "1", include);
}

std::vector<LogRow> RunTest::LogRows() {
  // Opens its own read-only connection on each call, so the rows are those committed to the file
  // at that moment.
  platform::SqliteConnection db(fixture_.HostProgramDirectory() / "Files.mdb",
                                platform::SqliteConnection::Mode::ReadOnly);
  platform::SqliteStatement select(db,
                                   "SELECT FileName, Action, Outcome FROM tblLog ORDER BY rowid");
  std::vector<LogRow> rows;
  while (select.Step()) {
    rows.push_back({select.ColumnText(0), select.ColumnText(1), select.ColumnText(2)});
  }
  return rows;
}

std::vector<std::string> RunTest::MessageTexts() {
  std::vector<std::string> texts;
  for (const auto& box : boxes_.Boxes())
    texts.push_back(box.text);
  return texts;
}

std::int64_t RunTest::RowsIn(const std::string& drivePath) {
  try {
    platform::SqliteConnection db(fixture_.Drive().Services().HostPath(drivePath),
                                  platform::SqliteConnection::Mode::ReadOnly);
    platform::SqliteStatement count(db, "SELECT count(*) FROM t");
    // An empty table gives 0, which stays distinct from the -1 for a database that cannot be
    // opened or has no table t.
    return count.Step() ? count.ColumnInt64(0) : -1;
  } catch (const platform::Error&) {
    return -1;
  }
}

bool RunTest::Exists(const std::string& drivePath) {
  return fixture_.Drive().Services().Exists(drivePath);
}

std::uintmax_t RunTest::SizeOf(const std::string& drivePath) {
  // Measures the named file alone, without its journals, and throws
  // std::filesystem::filesystem_error when it is missing.
  return std::filesystem::file_size(fixture_.Drive().Services().HostPath(drivePath));
}

}  // namespace quorrel::test
