// Opening databases and cursors: what opens, what is refused, names that reach SQL, and
// several connections to one file at once.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "platform/core/ErrorNumber.h"
#include "tests/platform/engine/cursor/EngineTestSupport.h"

namespace quorrel::test {
namespace {

using platform::Database;
using platform::Recordset;
using platform::RecordsetType;
using platform::Variant;
namespace err = platform::err;

// Asks the engine on each call instead of keeping a reference, so a test can set up the engine
// first, as the logon test does with its password. It is the same workspace 0 through which
// PeopleTest opens its database.
platform::Workspace& Workspace() {
  return platform::DBEngine().Workspaces(0);
}

// One unusable file and the error that opening it must raise. The name becomes part of the test's
// name.
struct BadFile {
  const char* name;
  std::function<void(const TempDrive&)> make;  // makes Q:\bad.db (or not)
  int error;
};

// Builds on the plain fixture rather than on PeopleTest, since these cases need a drive to put a
// bad file on but no working database.
class OpenDatabaseRefuses : public ::testing::TestWithParam<BadFile> {
 protected:
  ControlDatabaseFixture fixture_;
};

TEST_P(OpenDatabaseRefuses, WithTheRightError) {
  GetParam().make(fixture_.Drive());
  EXPECT_EQ(ErrorOf([&] { Workspace().OpenDatabase(fixture_.Drive().Path("bad.db")); }),
            GetParam().error);
}

// Despite the name, the bytes are the same on each run, so a failure can be repeated. The state
// starts from a fixed seed and wraps as unsigned arithmetic does. With 32-bit unsigned the first
// step gives 3554416254, whose bits from 16 up yield the byte 0xDC; a SQLite file begins with 'S',
// 0x53, so this content cannot pass for one.
std::string RandomBytes(std::size_t count) {
  std::string bytes(count, '\0');
  unsigned state = 12345;
  for (char& byte : bytes) {
    state = state * 1103515245 + 12345;
    // Takes the byte from bit 16 upwards because the lowest bits of such a generator repeat after
    // very few steps.
    byte = static_cast<char>(state >> 16);
  }
  return bytes;
}

// A directory counts as a file that is not there. An empty file does exist and is refused for its
// format, although SQLite by itself would accept a file of zero length as a new database.
INSTANTIATE_TEST_SUITE_P(
    Files, OpenDatabaseRefuses,
    ::testing::Values(BadFile{"Missing", [](const TempDrive&) {}, err::kCouldNotFindFile},
                      BadFile{"Directory", [](const TempDrive& d) { d.MakeDirectory("bad.db"); },
                              err::kCouldNotFindFile},
                      BadFile{"Empty", [](const TempDrive& d) { d.WriteFile("bad.db", ""); },
                              err::kUnrecognizedFormat},
                      BadFile{"Text",
                              [](const TempDrive& d) {
                                // Far longer than SQLite's 100-byte header, so the refusal must
                                // come from the content and not from the file being too short.
                                d.WriteFile("bad.db",
                                            std::string(5000, 'x') + "\nnot a database\n");
                              },
                              err::kUnrecognizedFormat},
                      BadFile{"RandomBytes",
                              [](const TempDrive& d) { d.WriteFile("bad.db", RandomBytes(8192)); },
                              err::kUnrecognizedFormat}),
    [](const auto& info) { return std::string(info.param.name); });

// The two spellings cannot both match the name on disk, so on a host that tells case apart at
// least one must be found by a search that ignores it. Counting rows shows that each opened a real
// database with the table in it.
TEST(OpenDatabase, ResolvesDrivePathsWithoutRegardToCase) {
  ControlDatabaseFixture fixture;
  const Database lower = Workspace().OpenDatabase(fixture.ProgramDirectory() + "\\files.mdb");
  const Database upper = Workspace().OpenDatabase(fixture.ProgramDirectory() + "\\FILES.MDB");
  EXPECT_EQ(lower.Name(), fixture.ProgramDirectory() + "\\files.mdb");
  EXPECT_EQ(lower.OpenRecordset("tblFiles").RecordCount(), 0);
  EXPECT_EQ(upper.OpenRecordset("tblFiles").RecordCount(), 0);
}

TEST(OpenDatabase, NothingOpensWithoutALoggedOnWorkspace) {
  ControlDatabaseFixture fixture;
  // Must come before the workspace is asked for, so that the logon is tried with the wrong
  // password.
  fixture.Engine().SetDefaultPassword("not the password");
  // The file itself exists and is usable, which leaves the failed logon as the only reason for the
  // refusal.
  EXPECT_EQ(ErrorOf([&] { Workspace().OpenDatabase(fixture.ControlDatabase()); }),
            err::kInvalidAccount);
  EXPECT_FALSE(Workspace().LoggedOn());
}

// A Database that was only default-constructed refers to nothing; using it must raise an error
// that code can handle.
TEST(OpenDatabase, UnsetDatabaseRaises91) {
  EXPECT_EQ(ErrorOf([] { (void)Database().OpenRecordset("tblFiles"); }), err::kObjectNotSet);
}

class SourcesTest : public PeopleTest {
 public:
  void SetUp() override {
    // The base must run first, because the view selects from the People table that it creates. The
    // view keeps Ann and Cid, whose Active is -1, and drops Bob with 0. It is added by another
    // connection after database_ was opened, so names have to be looked up in the file as it is
    // now.
    PeopleTest::SetUp();
    Sql(Host(), "CREATE VIEW Active AS SELECT Name, Active FROM People WHERE Active ORDER BY ID");
  }
};

TEST_F(SourcesTest, TypeOmittedIsTableForATableAndDynasetForAQuery) {
  EXPECT_EQ(database_.OpenRecordset("People").Type(), RecordsetType::Table);
  EXPECT_EQ(database_.OpenRecordset("Active").Type(), RecordsetType::Dynaset);
}

TEST_F(SourcesTest, NamesAreMatchedWithoutRegardToCase) {
  Recordset cursor = database_.OpenRecordset("pEOPLE", RecordsetType::Dynaset);
  EXPECT_EQ(cursor.RecordCount(), 3);
  // Deleting as well as reading shows that the name in its odd spelling also works for writes.
  cursor.Delete();
  EXPECT_EQ(SqlValue(Host(), "SELECT count(*) FROM People"), "2");
}

// The two sqlite_ names are real tables of the file, the second one because of AUTOINCREMENT, yet
// they are hidden from callers. In the last name the part before the semicolon is a valid table,
// so cutting the text there would wrongly open People.
TEST_F(SourcesTest, UnknownSourcesRaise3078) {
  for (const char* name : {"Nobody", "", "sqlite_schema", "sqlite_sequence", "People; --"}) {
    EXPECT_EQ(ErrorOf([&] { (void)database_.OpenRecordset(name); }), err::kNoSuchTable) << name;
  }
}

TEST_F(SourcesTest, AQueryIsReadOnlyAndNoTable) {
  // Table needs a real table underneath, so asking for it on a view is an error and not a quiet
  // change to another type.
  EXPECT_EQ(ErrorOf([&] { (void)database_.OpenRecordset("Active", RecordsetType::Table); }),
            err::kInvalidOperation);
  Recordset dynaset = database_.OpenRecordset("Active", RecordsetType::Dynaset);
  EXPECT_FALSE(dynaset.Updatable());
  EXPECT_EQ(ErrorOf([&] { dynaset.AddNew(); }), err::kReadOnly);
  EXPECT_EQ(dynaset.RecordCount(), 2);
  // Position 1 is Cid, as Bob is filtered out and the view orders by ID.
  EXPECT_EQ(dynaset.ValueAt(1, "Name"), Variant("Cid"));
  EXPECT_EQ(dynaset.ValueAt(1, "Active"), Variant(true));  // the kind comes through the view
}

// Hostile names must reach SQL only as identifiers: each table below is read and changed
// through a cursor, and the People table must be untouched afterwards.
TEST_F(SourcesTest, NamesWithQuotesReachSqlOnlyAsIdentifiers) {
  const std::string names[] = {"We\"ird", "it's",        "x\"; DROP TABLE People; --",
                               "a\"\"b",  "[br]acket`s", "sp ace"};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    // Builds the quoted SQL form by hand, doubling each quote inside the name: We"ird becomes
    // "We""ird". Only the test's own statements use it; the cursors are given the raw name and
    // have to quote it themselves.
    std::string quoted = "\"";
    for (const char c : name)
      quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    quoted += "\"";
    // Takes off the outer quotes, puts "col " in front and quotes again, so the doubled quotes
    // inside are kept: "We""ird" gives "col We""ird". The column name is thus as awkward as the
    // table name.
    std::string column = "\"col " + quoted.substr(1, quoted.size() - 2) + "\"";
    Sql(Host(), "CREATE TABLE " + quoted + " (ID INTEGER PRIMARY KEY, " + column +
                    " TEXT); INSERT INTO " + quoted + " (" + column + ") VALUES ('one')");
    const std::string columnName = "col " + name;
    for (const RecordsetType type :
         {RecordsetType::Table, RecordsetType::Dynaset, RecordsetType::Snapshot}) {
      Recordset cursor = database_.OpenRecordset(name, type);
      EXPECT_EQ(cursor.Field(columnName), Variant("one"));
    }
    // One round of each kind of write. The table holds "one"; "two" is added while the cursor
    // stays on the first row, so Edit turns "one" into "uno". MoveLast then reaches "two", which
    // is deleted, and only "uno" is left.
    Recordset cursor = database_.OpenRecordset(name, RecordsetType::Dynaset);
    cursor.AddNew();
    cursor.SetField(columnName, "two");
    cursor.Update();
    cursor.Edit();
    cursor.SetField(columnName, "uno");
    cursor.Update();
    cursor.MoveLast();
    EXPECT_EQ(cursor.Field(columnName), Variant("two"));
    cursor.Delete();
    EXPECT_EQ(cursor.RecordCount(), 1);
    EXPECT_EQ(SqlValue(Host(), "SELECT group_concat(" + column + ") FROM " + quoted), "uno");
  }
  // The third name would drop People if it ever reached SQL as text; a count of 3 shows that no
  // statement did so.
  EXPECT_EQ(SqlValue(Host(), "SELECT count(*) FROM People"), "3");
}

// With the type left out a table normally opens as Table and can be changed. A table without
// rowids still opens and can be read, but it does not accept changes.
TEST_F(SourcesTest, TablesWithoutRowidsOpenAsReadOnlyCopies) {
  Sql(Host(),
      "CREATE TABLE Pairs (K TEXT PRIMARY KEY, V INTEGER) WITHOUT ROWID;"
      "INSERT INTO Pairs VALUES ('a', 1), ('b', 2)");
  Recordset cursor = database_.OpenRecordset("Pairs");
  EXPECT_FALSE(cursor.Updatable());
  EXPECT_EQ(cursor.RecordCount(), 2);
  EXPECT_EQ(cursor.Field("V"), Variant(1));
}

TEST_F(SourcesTest, CursorsOutliveTheirDatabase) {
  // The cursor is opened through a temporary copy that is gone when the statement ends, and the
  // next line drops the fixture's own handle. From then on the cursor alone must keep the
  // connection usable, for the delete as well as for reading.
  Recordset cursor = Database(database_).OpenRecordset("People", RecordsetType::Dynaset);
  database_ = Database();
  cursor.MoveLast();
  EXPECT_EQ(cursor.Field("Name"), Variant("Cid"));
  cursor.Delete();
  EXPECT_EQ(SqlValue(Host(), "SELECT count(*) FROM People"), "2");
}

// Three connections to one file, in one process, each with a cursor open, each writing in
// turn: no write waits for another connection's cursor, and each sees the others' writes.
TEST_F(PeopleTest, ThreeConnectionsToOneFileAtOnce) {
  Database second = platform::DBEngine().Workspaces(0).OpenDatabase(Path());
  Database third = platform::DBEngine().Workspaces(0).OpenDatabase(Path());
  Recordset a = database_.OpenRecordset("People", RecordsetType::Dynaset);
  Recordset b = second.OpenRecordset("People", RecordsetType::Table);
  Recordset c = third.OpenRecordset("People", RecordsetType::Snapshot);
  // Reads from each cursor before the first write, so that a lock held on by a reading cursor
  // would stand in the writers' way.
  EXPECT_EQ(a.Field("Name"), Variant("Ann"));
  EXPECT_EQ(b.Field("Name"), Variant("Ann"));
  EXPECT_EQ(c.Field("Name"), Variant("Ann"));

  // A steady clock is used because a change of the system time during the test must not alter the
  // measured span.
  const auto started = std::chrono::steady_clock::now();
  a.Edit();
  a.SetField("Note", "from a");
  a.Update();
  b.MoveNext();
  b.Edit();
  b.SetField("Note", "from b");
  b.Update();
  // Shares its connection with the snapshot c, so the addition also shows that an open snapshot
  // does not block writes on its own connection.
  Recordset log = third.OpenRecordset("People", RecordsetType::Table);
  log.AddNew();
  log.SetField("Name", "from c");
  log.Update();
  // A write that had to wait for a lock would take the busy timeout (seconds).
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1500));

  // The next two checks read through ValueAt what other connections wrote, so the refresh interval
  // has to pass first.
  WaitForValueRefresh();
  EXPECT_EQ(b.ValueAt(0, "Note"), Variant("from a"));
  EXPECT_EQ(a.ValueAt(1, "Note"), Variant("from b"));
  EXPECT_EQ(a.RecordCount(), 3);    // the keys were taken at opening
  EXPECT_EQ(log.RecordCount(), 4);  // its own addition
  // The snapshot still stands on Ann, whose note was null when it was opened; "from a" must not
  // reach it.
  EXPECT_EQ(c.Field("Note"), Variant());
  EXPECT_EQ(SqlValue(Host(), "SELECT count(*) FROM People"), "4");
}

}  // namespace
}  // namespace quorrel::test
