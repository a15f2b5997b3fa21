// The page recovery as the salvage uses it: rows put back without touching what the walk
// copied, a lost schema rebuilt from its records elsewhere, what cannot be placed kept beside
// the file, and rows the pages do not bear out taken out of their tables.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/engine/RawFileReader.h"
#include "platform/engine/Salvage.h"
#include "platform/engine/SqliteConnection.h"
#include "platform/engine/SqliteStatement.h"
#include "platform/engine/page/PageRecovery.h"
#include "platform/engine/page/RecoveryDatabase.h"
#include "tests/support/TempDrive.h"

namespace quorrel::test {
namespace {
namespace fs = std::filesystem;
using platform::PageRecovery;
using platform::RawFileReader;
using platform::SqliteConnection;
using platform::SqliteStatement;
using platform::page::RecoveryDatabase;

// Joins the first column of all result rows with ";", so 'a' and 'b' give "a;b". No rows give an
// empty string, and empty values at the start leave no separator behind. Each call opens its own
// connection and therefore sees only what has been committed to the file.
std::string Text(const fs::path& file, const std::string& sql) {
  SqliteConnection db(file, SqliteConnection::Mode::ReadOnly);
  SqliteStatement statement(db, sql);
  std::string all;
  while (statement.Step())
    all += (all.empty() ? "" : ";") + statement.ColumnText(0);
  return all;
}

// Overwrites bytes in place, behind SQLite's back. Opening for both input and output keeps the
// rest of the file and needs the file to exist. The callers let their writing connection go out of
// scope first, so that its pages are in the file before they are damaged.
void Patch(const fs::path& file, std::int64_t offset, const std::string& bytes) {
  std::fstream f(file, std::ios::binary | std::ios::in | std::ios::out);
  f.seekp(offset);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

class PageRecoveryTest : public ::testing::Test {
 protected:
  fs::path File(const std::string& name) const { return drive_.Root() / name; }

  // Recovers `damaged` into `destination`, made when missing.
  PageRecovery::Outcome Recover(const fs::path& damaged, const fs::path& destination) {
    SqliteConnection source(damaged, SqliteConnection::Mode::ReadOnly);
    SqliteConnection target(destination, SqliteConnection::Mode::Create);
    // The last argument is only the wanted path of the recovery database. The outcome reports the
    // one really used, which is empty when no such file was needed and differs when the name was
    // taken.
    return PageRecovery::Run(RawFileReader(source), target, File("damaged.REC"));
  }

  TempDrive drive_;
};

// One table of each b-tree kind. The records of t hold NULL for id, whose value is the rowid;
// those of w lie on index pages and have no rowid. Both statements fit on page 1, so zeroing that
// page loses the whole schema.
constexpr const char* kSchema =
    "CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT);"
    "CREATE TABLE w (k TEXT PRIMARY KEY, v INTEGER) WITHOUT ROWID;";

// Rows are matched by key, not by content: row 7 of t and 'k3' of w differ from their records in
// the source, and still count as present and keep the destination's values.
TEST_F(PageRecoveryTest, RowsTheWalkCopiedAreNeitherDuplicatedNorChanged) {
  const fs::path damaged = File("source.db");
  const fs::path destination = File("salvaged.db");
  {
    SqliteConnection db(damaged, SqliteConnection::Mode::Create);
    db.Execute(std::string(kSchema) +
               "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 100) "
               "INSERT INTO t SELECT i, 'row ' || i FROM c;"
               "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 40) "
               "INSERT INTO w SELECT 'k' || i, i FROM c;");
  }
  {
    // What a walk that stopped half way copied, one row of each table in a later version.
    SqliteConnection db(destination, SqliteConnection::Mode::Create);
    db.Execute(std::string(kSchema) +
               "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 50) "
               "INSERT INTO t SELECT i, 'row ' || i FROM c; UPDATE t SET v = 'walk' WHERE id = 7;"
               "INSERT INTO w VALUES ('k3', -3), ('k4', 4);");
  }
  const PageRecovery::Outcome outcome = Recover(damaged, destination);
  // The source has 100 rows in t and 40 in w. The destination already holds 50 and 2 of them,
  // which leaves 50 and 38 to place.
  EXPECT_EQ(outcome.rowsPlaced, 50 + 38);
  EXPECT_EQ(outcome.rowsAlreadyPresent, 50 + 2);
  EXPECT_EQ(outcome.rowsToRecoveryDb, 0);
  EXPECT_TRUE(outcome.recoveryDbPath.empty());
  EXPECT_FALSE(fs::exists(File("damaged.REC")));
  // The plain count would show missing or surplus rows, the distinct count an id that occurs
  // twice.
  EXPECT_EQ(Text(destination, "SELECT count(*) || ' ' || count(DISTINCT id) FROM t"), "100 100");
  EXPECT_EQ(Text(destination, "SELECT v FROM t WHERE id = 7"), "walk");
  EXPECT_EQ(Text(destination, "SELECT v FROM t WHERE id = 77"), "row 77");
  EXPECT_EQ(Text(destination, "SELECT count(*) FROM w"), "40");
  EXPECT_EQ(Text(destination, "SELECT v FROM w WHERE k = 'k3'"), "-3");
}

// Thirty tables with long statements fill more than page 1 with the schema: with page 1
// gone, the records on the schema's other pages still say which tree is which table.
TEST_F(PageRecoveryTest, ALostSchemaIsRebuiltFromItsRecordsBeyondPageOne) {
  const fs::path damaged = File("source.db");
  const fs::path destination = File("salvaged.db");
  {
    SqliteConnection db(damaged, SqliteConnection::Mode::Create);
    // The page size has to be set before the first table is created, as it is fixed once the
    // database has content.
    db.Execute("PRAGMA page_size=1024");
    for (int i = 0; i < 30; ++i) {
      const std::string n = std::to_string(i);
      db.Execute("CREATE TABLE table_with_a_long_descriptive_name_" + n +
                 " (identifier INTEGER PRIMARY KEY, description_of_the_thing TEXT, "
                 "quantity_on_hand INTEGER, c" +
                 n +
                 " BLOB);"
                 "CREATE INDEX index_on_quantity_" +
                 n + " ON table_with_a_long_descriptive_name_" + n +
                 " (quantity_on_hand);"
                 "INSERT INTO table_with_a_long_descriptive_name_" +
                 n + " VALUES (1, 'one', 1, NULL), (2, 'two', 2, x'02')");
    }
  }
  // A precondition of the test: with the schema on page 1 alone, nothing would be left to rebuild
  // from. Once it has more pages, page 1 is the interior root of its tree and holds no schema
  // records itself, so zeroing it loses none of them.
  ASSERT_GT(std::stoi(Text(damaged, "SELECT count(*) FROM dbstat WHERE name = 'sqlite_schema'")),
            1);
  Patch(damaged, 0, std::string(1024, '\0'));

  const PageRecovery::Outcome outcome = Recover(damaged, destination);
  // Thirty tables and thirty indexes.
  EXPECT_EQ(outcome.objectsRestored, 60);
  EXPECT_EQ(Text(destination,
                 "SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND name LIKE "
                 "'table_with_a_long%' AND sql LIKE '%description_of_the_thing%'"),
            "30");
  EXPECT_EQ(Text(destination, "SELECT count(*) FROM sqlite_schema WHERE type = 'index'"), "30");
  // Two rows for each of the thirty tables.
  EXPECT_EQ(outcome.rowsPlaced, 60);
  EXPECT_EQ(outcome.rowsToRecoveryDb, 0);
  // The identifiers 1 and 2 must come from the rowids, since the records hold NULL in that column.
  // quote() keeps the NULL and the blob of the last column apart and readable.
  EXPECT_EQ(Text(destination,
                 "SELECT group_concat(identifier || description_of_the_thing || "
                 "quantity_on_hand || quote(c17)) FROM "
                 "table_with_a_long_descriptive_name_17"),
            "1one1NULL,2two2X'02'");
  // The check also compares each index with its table, so it fails if rows were put back without
  // their index entries.
  EXPECT_EQ(Text(destination, "PRAGMA integrity_check"), "ok");
}

TEST_F(PageRecoveryTest, WithNoSchemaAtAllEveryRecordIsKeptAsideAndNothingIsCreated) {
  const fs::path damaged = File("source.db");
  const fs::path destination = File("salvaged.db");
  {
    SqliteConnection db(damaged, SqliteConnection::Mode::Create);
    db.Execute(std::string(kSchema) +
               "INSERT INTO t VALUES (5, 'five'), (6, 'six'); INSERT INTO w VALUES ('k', 1);");
  }
  // No page size was set, so page 1 is SQLite's default of 4096 bytes, and this clears exactly
  // that page. The rows of t and w lie on later pages and survive.
  Patch(damaged, 0, std::string(4096, '\0'));
  const PageRecovery::Outcome outcome = Recover(damaged, destination);
  EXPECT_EQ(Text(destination, "SELECT count(*) FROM sqlite_schema"), "0");
  EXPECT_EQ(outcome.rowsToRecoveryDb, 3);
  ASSERT_EQ(outcome.recoveryDbPath, File("damaged.REC"));
  // Descending order puts 'table' before 'index'. For t the id appears as the rowid and c1 is
  // NULL; for w the rowid is NULL and the key is in c1. The column count is 2 either way, as the
  // stored NULL counts too.
  EXPECT_EQ(Text(outcome.recoveryDbPath,
                 "SELECT tree || ' ' || quote(rowid) || ' ' || columns || ' ' || quote(c1) || ' ' "
                 "|| quote(c2) FROM lost_and_found ORDER BY tree DESC, rowid"),
            "table 5 2 NULL 'five';table 6 2 NULL 'six';index NULL 2 'k' 1");
}

TEST_F(PageRecoveryTest, TheRecoveryDatabaseNeverOverwritesAFile) {
  const fs::path damaged = File("source.db");
  {
    SqliteConnection db(damaged, SqliteConnection::Mode::Create);
    db.Execute(std::string(kSchema) + "INSERT INTO t VALUES (1, 'one')");
  }
  Patch(damaged, 0, std::string(4096, '\0'));
  // The temporary stream is closed at the end of this statement, so the text is on disk before the
  // recovery looks for a free name.
  std::ofstream(File("damaged.REC")) << "someone else's";
  const PageRecovery::Outcome outcome = Recover(damaged, File("salvaged.db"));
  // The suffix goes after the extension, and the reported path must be the one really written.
  EXPECT_EQ(outcome.recoveryDbPath, File("damaged.REC-2"));
  EXPECT_EQ(Text(outcome.recoveryDbPath, "SELECT c2 FROM lost_and_found"), "one");
  std::ifstream kept(File("damaged.REC"));
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "someone else's");
}

// In the first three cases the last three characters give way to REC, whatever they are:
// "a.sqlite" loses "ite" and "x.db" loses ".db" with its dot. The two-letter name is too short for
// that and gets ".REC" appended.
TEST(RecoveryDatabaseTest, IsNamedLikeTheOtherSiblings) {
  const std::vector<std::pair<fs::path, fs::path>> cases = {
      {"/data/Orders.mdb", "/data/Orders.REC"},
      {"/data/a.sqlite", "/data/a.sqlREC"},
      {"/data/x.db", "/data/xREC"},
      {"/data/ab", "/data/ab.REC"},
  };
  for (const auto& [listed, expected] : cases)
    EXPECT_EQ(RecoveryDatabase::PathBeside(listed), expected) << listed;
}

// A walk that stopped half way through t, whose inserts and deletions the user's triggers log.
TEST_F(PageRecoveryTest, NoTriggerFiresWhileRowsArePutBackOrMovedAside) {
  const fs::path damaged = File("source.db");
  const fs::path destination = File("salvaged.db");
  const std::string schema =
      "CREATE TABLE t (id INTEGER PRIMARY KEY, v BLOB); CREATE TABLE log (what TEXT);"
      "CREATE TRIGGER t_in AFTER INSERT ON t BEGIN INSERT INTO log VALUES ('in'); END;"
      "CREATE TRIGGER t_out AFTER DELETE ON t BEGIN INSERT INTO log VALUES ('out'); END;";
  {
    SqliteConnection db(damaged, SqliteConnection::Mode::Create);
    // Filling t fires its insert trigger, so the source's own log holds 20 rows of 'in', which are
    // genuine data.
    db.Execute(schema +
               "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 20) "
               "INSERT INTO t SELECT i, zeroblob(CASE i WHEN 3 THEN 10000 ELSE 10 END) FROM c");
  }
  // Only row 3 is too long for its leaf. With 4096-byte pages its blob needs two overflow pages,
  // and the path that sorts last belongs to the end of the chain.
  const std::int64_t last = std::stoll(Text(
      damaged,
      "SELECT pageno FROM dbstat WHERE name = 't' AND pagetype = 'overflow' ORDER BY path DESC "
      "LIMIT 1"));
  // Pages are numbered from 1, hence the subtraction. Besides the blob's tail this overwrites the
  // four-byte link at the start of the page, which is zero at the end of a chain.
  Patch(damaged, (last - 1) * 4096, std::string(4096, '\x77'));
  {
    // Rows 1 to 10, row 3 read with random bytes in it; the log as it was.
    SqliteConnection db(destination, SqliteConnection::Mode::Create);
    // Filling t fires the trigger here too, so the log is emptied and then given the 20 rows a
    // walk would have copied. The update of row 3 fires nothing, as the triggers cover inserts and
    // deletions only.
    db.Execute(schema +
               "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 10) "
               "INSERT INTO t SELECT i, zeroblob(10) FROM c; UPDATE t SET v = x'77' WHERE id = 3;"
               "DELETE FROM log; WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c "
               "WHERE i < 20) INSERT INTO log SELECT 'in' FROM c");
  }
  const PageRecovery::Outcome outcome = Recover(damaged, destination);
  // Rows 11 to 20 are put back. Row 3 is taken out, which leaves 10 + 10 - 1 = 19 rows in t.
  EXPECT_EQ(outcome.rowsPlaced, 10);
  EXPECT_EQ(outcome.rowsUnverified, 1);
  EXPECT_EQ(Text(destination, "SELECT count(*) FROM t"), "19");
  EXPECT_EQ(Text(destination, "SELECT group_concat(what) FROM (SELECT DISTINCT what FROM log)"),
            "in");
  // Had the triggers fired, ten inserts and one deletion would have brought the log to 31 rows.
  EXPECT_EQ(Text(destination, "SELECT count(*) FROM log"), "20");
}

// SQLite reads an overflow chain without looking at what it reads: a row whose last overflow
// page was overwritten comes out of the walk with that page's bytes in it.
TEST_F(PageRecoveryTest, ARowTheWalkReadThroughAnOverwrittenOverflowPageIsMovedAside) {
  const fs::path damaged = File("source.db");
  const fs::path destination = File("salvaged.db");
  {
    SqliteConnection db(damaged, SqliteConnection::Mode::Create);
    db.Execute(
        "CREATE TABLE t (id INTEGER PRIMARY KEY, v BLOB);"
        "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 20) "
        "INSERT INTO t SELECT i, zeroblob(CASE i WHEN 9 THEN 10000 ELSE 10 END) FROM c");
  }
  const std::int64_t last = std::stoll(Text(
      damaged,
      "SELECT pageno FROM dbstat WHERE name = 't' AND pagetype = 'overflow' ORDER BY path DESC "
      "LIMIT 1"));
  Patch(damaged, (last - 1) * 4096, std::string(4096, '\x77'));
  // Leaves an empty file for the walk to fill; SQLite takes a file of zero length as an empty
  // database.
  std::ofstream(destination).close();
  {
    SqliteConnection source(damaged, SqliteConnection::Mode::ReadOnly);
    platform::Salvage::Run(source, destination);
  }
  // Checks that the walk really copied row 9 with foreign bytes in it. If it had skipped the row,
  // the query would return nothing and the expectations below would prove nothing about moving it
  // aside.
  ASSERT_EQ(Text(destination, "SELECT instr(v, x'77') > 0 FROM t WHERE id = 9"), "1")
      << "the walk no longer reads the damaged row";

  SqliteConnection source(damaged, SqliteConnection::Mode::ReadOnly);
  // Opened without Create, since the walk has already made the file and its tables, and these are
  // what the recovery has to check.
  SqliteConnection target(destination, SqliteConnection::Mode::ReadWrite);
  const PageRecovery::Outcome outcome =
      PageRecovery::Run(RawFileReader(source), target, File("damaged.REC"));
  EXPECT_EQ(outcome.rowsUnverified, 1);
  // An aggregate over no rows still yields one row holding NULL, which is expected here as empty
  // text: no row with a long blob is left in t.
  EXPECT_EQ(Text(destination, "SELECT group_concat(id) FROM t WHERE length(v) <> 10"), "");
  EXPECT_EQ(Text(destination, "SELECT count(*) FROM t"), "19");
  // The row is kept at its full length of 10000 bytes, with its table and rowid, so it can still
  // be inspected. v is c2 because id takes c1.
  EXPECT_EQ(Text(outcome.recoveryDbPath,
                 "SELECT tbl || ' ' || rowid || ' ' || length(c2) FROM unverified_rows"),
            "t 9 10000");
}

}  // namespace
}  // namespace quorrel::test
