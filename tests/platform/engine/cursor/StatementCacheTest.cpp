// Reusable statements: a statement taken again from its connection's idle statements must
// behave as one just prepared, and an idle one must hold nothing of the database.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

#include "platform/engine/SqliteConnection.h"
#include "platform/engine/SqliteStatement.h"
#include "platform/engine/StatementCache.h"
#include "tests/support/TempDrive.h"

namespace platform {
namespace {

using quorrel::test::TempDrive;

class StatementCacheTest : public ::testing::Test {
 protected:
  StatementCacheTest() {
    SqliteConnection(File(), SqliteConnection::Mode::Create)
        .Execute("CREATE TABLE t (id INTEGER PRIMARY KEY, v); INSERT INTO t (v) VALUES (1), (2)");
  }
  std::filesystem::path File() const { return drive_.Root() / "cache.db"; }

  TempDrive drive_;
};

TEST_F(StatementCacheTest, AStatementTakenAgainIsResetWithNoValuesBound) {
  const SqliteConnection connection(File(), SqliteConnection::Mode::ReadWrite);
  sqlite3_stmt* first = nullptr;
  {
    SqliteStatement select = SqliteStatement::Reusable(connection, "SELECT ?1, ?2");
    select.BindInt64(1, 5);
    select.BindText(2, "left over");
    ASSERT_TRUE(select.Step());
    first = select.Handle();
  }
  SqliteStatement again = SqliteStatement::Reusable(connection, "SELECT ?1, ?2");
  EXPECT_EQ(again.Handle(), first) << "the statement was prepared anew, not reused";
  ASSERT_TRUE(again.Step());
  EXPECT_TRUE(again.ColumnIsNull(0));
  EXPECT_TRUE(again.ColumnIsNull(1));
}

TEST_F(StatementCacheTest, TwoStatementsOfOneTextInUseAreTwo) {
  const SqliteConnection connection(File(), SqliteConnection::Mode::ReadWrite);
  SqliteStatement a = SqliteStatement::Reusable(connection, "SELECT v FROM t ORDER BY id");
  ASSERT_TRUE(a.Step());
  { SqliteStatement warm = SqliteStatement::Reusable(connection, "SELECT v FROM t ORDER BY id"); }
  SqliteStatement b = SqliteStatement::Reusable(connection, "SELECT v FROM t ORDER BY id");
  SqliteStatement c = SqliteStatement::Reusable(connection, "SELECT v FROM t ORDER BY id");
  EXPECT_NE(b.Handle(), a.Handle());
  EXPECT_NE(c.Handle(), b.Handle());
  // Each walks its own rows.
  ASSERT_TRUE(b.Step());
  EXPECT_EQ(b.ColumnInt64(0), 1);
  ASSERT_TRUE(a.Step());
  EXPECT_EQ(a.ColumnInt64(0), 2);
}

// A statement given back in the middle of its rows would keep its read transaction, and with
// it a lock that stops every other connection's commit.
TEST_F(StatementCacheTest, AnIdleStatementLetsAnotherConnectionWrite) {
  const SqliteConnection reader(File(), SqliteConnection::Mode::ReadWrite);
  {
    SqliteStatement select = SqliteStatement::Reusable(reader, "SELECT v FROM t");
    ASSERT_TRUE(select.Step());
  }
  SqliteConnection writer(File(), SqliteConnection::Mode::ReadWrite);
  sqlite3_busy_timeout(writer.Handle(), 0);
  EXPECT_EQ(writer.TryExecute("INSERT INTO t (v) VALUES (3)"), SQLITE_OK) << writer.LastMessage();
  SqliteStatement count = SqliteStatement::Reusable(reader, "SELECT count(*) FROM t");
  ASSERT_TRUE(count.Step());
  EXPECT_EQ(count.ColumnInt64(0), 3);
}

// A statement still held when its connection closes is finalized by its owner; the connection
// then closes for good (the sanitizer build would see a statement used after its cache).
TEST_F(StatementCacheTest, AStatementMayOutliveItsConnection) {
  SqliteConnection connection(File(), SqliteConnection::Mode::ReadWrite);
  SqliteStatement held = SqliteStatement::Reusable(connection, "SELECT v FROM t");
  { SqliteStatement idle = SqliteStatement::Reusable(connection, "SELECT id FROM t"); }
  connection.Close();
  EXPECT_EQ(connection.Statements(), nullptr);
  ASSERT_TRUE(held.Step());
  EXPECT_EQ(held.ColumnInt64(0), 1);
}

// Statements of other texts keep coming back: the cache does not fill up and stop.
TEST_F(StatementCacheTest, ManyTextsLeaveRoomForTheNext) {
  const SqliteConnection connection(File(), SqliteConnection::Mode::ReadWrite);
  for (std::size_t i = 0; i < 3 * StatementCache::kCapacity; ++i) {
    SqliteStatement select = SqliteStatement::Reusable(connection, "SELECT " + std::to_string(i));
    ASSERT_TRUE(select.Step());
    EXPECT_EQ(select.ColumnInt64(0), static_cast<std::int64_t>(i));
  }
  sqlite3_stmt* kept = nullptr;
  { kept = SqliteStatement::Reusable(connection, "SELECT 'last'").Handle(); }
  EXPECT_EQ(SqliteStatement::Reusable(connection, "SELECT 'last'").Handle(), kept);
}

}  // namespace
}  // namespace platform
