// The control database as setup creates it, used through the engine as the program uses it.
#include <gtest/gtest.h>
#include <time.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/DateTime.h"
#include "tests/platform/engine/cursor/EngineTestSupport.h"

namespace quorrel::test {
namespace {

using platform::DateTime;
using platform::Recordset;
using platform::RecordsetType;
using platform::Variant;

class ControlDatabase : public ::testing::Test {
 protected:
  // The tests open recordsets straight from the returned temporary, so a recordset has to stay
  // usable after the database object it came from is gone.
  platform::Database Open() {
    return platform::DBEngine().Workspaces(0).OpenDatabase(fixture_.ControlDatabase());
  }
  // Leaves LogDateTime unset, so the time found in a row later is not one the test supplied.
  void Log(Recordset& log, const std::string& action) {
    log.AddNew();
    log.SetField("FileName", "Q:\\a.mdb");
    log.SetField("Action", action);
    log.SetField("Outcome", "Ok");
    log.Update();
  }
  // Opens a new snapshot on each call, so that rows written or deleted since the last call are
  // taken into account. The order of the result is the query's own.
  std::vector<std::string> Results() {
    Recordset results = Open().OpenRecordset("qryLogResults", RecordsetType::Snapshot);
    std::vector<std::string> actions;
    for (; !results.Eof(); results.MoveNext())
      actions.push_back(results.Field("Action").ToText());
    return actions;
  }

  ControlDatabaseFixture fixture_;
};

TEST_F(ControlDatabase, ListedFilesGetTheirKeyFromTheDatabaseAndTakeNullOrEmptyTexts) {
  Recordset files = Open().OpenRecordset("tblFiles", RecordsetType::Dynaset);
  files.AddNew();
  files.SetField("DataFileName", "Q:\\one.mdb");
  // -1 is the numeric form of true: the field takes the number but reads back as a boolean.
  files.SetField("Include", -1);
  files.Update();
  files.AddNew();
  // An empty text is a value of its own and reads back as empty, while the fields left unset in
  // the first row read back as null.
  files.SetField("DataFileName", "");
  files.SetField("Version", "");
  files.SetField("Include", 0);
  files.Update();
  // Adding to an empty table leaves the cursor at EOF, so it must be moved before a row can be
  // read.
  files.MoveFirst();
  EXPECT_EQ(files.Field("FileID"), Variant(1));
  EXPECT_TRUE(files.Field("FileDescription").IsNull());
  EXPECT_TRUE(files.Field("Version").IsNull());
  EXPECT_EQ(files.Field("Include"), Variant(true));
  files.MoveNext();
  EXPECT_EQ(files.Field("FileID"), Variant(2));
  EXPECT_EQ(files.Field("DataFileName"), Variant(""));
  EXPECT_EQ(files.Field("Include"), Variant(false));
  EXPECT_EQ(files.FieldNames(),
            (std::vector<std::string>{"FileID", "DataFileName", "FileDescription", "Version",
                                      "Include"}));
}

// A time zone for the life of the object, so that local time and UTC differ by hours.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone) {
    // The value is copied before setenv runs, because setenv may invalidate the pointer that
    // getenv returned.
    if (const char* current = std::getenv("TZ"))
      previous_ = current;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  // A variable that was absent is removed again, since an empty TZ does not mean the same as none.
  ~ScopedTimeZone() {
    if (previous_) {
      ::setenv("TZ", previous_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

 private:
  std::optional<std::string> previous_;
};

TEST_F(ControlDatabase, LogRowsGetTheLocalTimeToTheSecond) {
  // In this notation the offset is what leads from local time to UTC, so QRL-5 is five hours ahead
  // of UTC. A stamp taken in UTC would lie five hours before the first reading and fail the
  // comparison.
  const ScopedTimeZone fiveHoursEast("QRL-5");
  const DateTime before = DateTime::Now();
  Recordset log = Open().OpenRecordset("tblLog", RecordsetType::Table);
  Log(log, "Repair");
  const DateTime after = DateTime::Now();
  log.MoveLast();
  const Variant stamp = log.Field("LogDateTime");
  ASSERT_EQ(stamp.GetKind(), Variant::Kind::Date);
  // The values hold whole seconds, so a stamp equal to either reading is accepted.
  EXPECT_LE(before, stamp.ToDate());
  EXPECT_LE(stamp.ToDate(), after);
  // A date and time such as 2026-12-22 09:05:07 has 19 characters; a stored fraction of a second
  // or a zone suffix would make it longer.
  EXPECT_EQ(SqlValue(fixture_.HostProgramDirectory() / "Files.mdb",
                     "SELECT length(LogDateTime) FROM tblLog"),
            "19");
}

TEST_F(ControlDatabase, TheLogQueryShowsItsColumnsAndTheRowsInTheOrderWritten) {
  Recordset log = Open().OpenRecordset("tblLog", RecordsetType::Table);
  for (const char* action : {"Repair", "Compact", "Rename"})
    Log(log, action);
  EXPECT_EQ(Results(), (std::vector<std::string>{"Repair", "Compact", "Rename"}));

  // Clearing as the program does, then writing again: the rowids start over, and a row
  // written after the last one was deleted still comes last.
  Recordset clear = Open().OpenRecordset("tblLog");
  // Delete leaves the cursor on the hole of the deleted row, and only the MoveNext after it
  // reaches the next one.
  while (!clear.Eof()) {
    clear.Delete();
    clear.MoveNext();
  }
  // This cursor was opened before the clearing, and must still be able to add rows although those
  // it knew are gone.
  Log(log, "second run");
  Log(log, "doomed");
  log.MoveLast();
  log.Delete();
  Log(log, "after the deletion");
  EXPECT_EQ(Results(), (std::vector<std::string>{"second run", "after the deletion"}));

  Recordset results = Open().OpenRecordset("qryLogResults", RecordsetType::Snapshot);
  EXPECT_EQ(results.FieldNames(),
            (std::vector<std::string>{"LogDateTime", "FileName", "Action", "Outcome"}));
  // A date column has to keep its kind when it is read through the query, and not arrive as text.
  EXPECT_EQ(results.Field("LogDateTime").GetKind(), Variant::Kind::Date);
}

// Setup makes the control database in WAL mode, a setting the file keeps; once the last
// connection has gone, the file holds everything and no log is left beside it.
TEST_F(ControlDatabase, IsMadeInWalModeAndLeavesNoLogBehind) {
  const std::filesystem::path file = fixture_.HostProgramDirectory() / "Files.mdb";
  EXPECT_EQ(SqlValue(file, "PRAGMA journal_mode"), "wal");
  {
    // The block ends the recordset's life before the check below, since SQLite keeps the -wal file
    // while a connection is open.
    Recordset log = Open().OpenRecordset("tblLog", RecordsetType::Table);
    Log(log, "Repair");
  }
  EXPECT_FALSE(std::filesystem::exists(file.string() + "-wal"));
  // Opened only after the check for the -wal file, because reading a database in WAL mode can
  // create that file again.
  platform::SqliteConnection reader(file, platform::SqliteConnection::Mode::ReadOnly);
  platform::SqliteStatement count(reader, "SELECT count(*) FROM tblLog");
  ASSERT_TRUE(count.Step());
  EXPECT_EQ(count.ColumnInt64(0), 1);
}

}  // namespace
}  // namespace quorrel::test
