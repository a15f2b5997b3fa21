// The repair of a file whose trees are damaged above their leaves: what the walk cannot reach
// comes back from the pages, and a file with no schema left is left as it was, with its
// records kept beside it.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/core/Error.h"
#include "platform/core/ErrorNumber.h"
#include "platform/engine/DatabaseRepair.h"
#include "platform/engine/MaintenanceLock.h"
#include "platform/engine/SqliteConnection.h"
#include "platform/engine/SqliteStatement.h"
#include "tests/support/TempDrive.h"

namespace quorrel::test {
namespace {
namespace fs = std::filesystem;
using platform::SqliteConnection;
using platform::SqliteStatement;

std::string Text(const fs::path& file, const std::string& sql) {
  SqliteConnection db(file, SqliteConnection::Mode::ReadOnly);
  SqliteStatement statement(db, sql);
  std::string all;
  while (statement.Step())
    all += (all.empty() ? "" : ";") + statement.ColumnText(0);
  return all;
}

std::string Bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void Patch(const fs::path& file, std::int64_t offset, const std::string& bytes) {
  std::fstream f(file, std::ios::binary | std::ios::in | std::ios::out);
  f.seekp(offset);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A rowid table and a WITHOUT ROWID table of three levels each, on 1024-byte pages.
void MakeFile(const fs::path& file) {
  SqliteConnection db(file, SqliteConnection::Mode::Create);
  db.Execute(
      "PRAGMA page_size=1024;"
      "CREATE TABLE items (id INTEGER PRIMARY KEY, name TEXT, qty INTEGER);"
      "CREATE INDEX items_qty ON items (qty);"
      "CREATE TABLE tags (tag TEXT PRIMARY KEY, n INTEGER) WITHOUT ROWID;"
      "BEGIN; WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 6000) "
      "INSERT INTO items SELECT i, printf('item %05d with a longer name', i), i % 13 FROM c;"
      "INSERT INTO tags SELECT printf('tag %05d', id), id FROM items WHERE id % 2 = 0; COMMIT");
}

class RepairWithPagesTest : public ::testing::Test {
 protected:
  fs::path File(const std::string& name) const { return drive_.Root() / name; }
  TempDrive drive_;
};

TEST_F(RepairWithPagesTest, LeavesBelowAnOverwrittenInteriorPageComeBack) {
  const fs::path file = File("sales.mdb");
  MakeFile(file);
  fs::copy_file(file, File("original.db"));
  // One interior page of each table, neither the root: every leaf below it is cut off. The
  // cells of an index's interior page are rows of the WITHOUT ROWID table, lost with it.
  std::int64_t tagsLost = 0;
  for (const char* table : {"items", "tags"}) {
    const std::string where = std::string(" FROM dbstat WHERE name = '") + table +
                              "' AND pagetype = 'internal' AND path LIKE '/___/' LIMIT 1";
    const std::int64_t page = std::stoll(Text(file, "SELECT pageno" + where));
    if (std::string(table) == "tags")
      tagsLost = std::stoll(Text(file, "SELECT ncell" + where));
    Patch(file, (page - 1) * 1024, std::string(1024, '\x5c'));
  }

  platform::RepairReport report;
  platform::DatabaseRepair::Run(file, "Q:\\sales.mdb", report).reset();
  EXPECT_TRUE(report.rebuilt);
  EXPECT_GT(report.rowsFromPages, 1000);
  EXPECT_FALSE(report.Complete()) << "the backup is kept all the same";
  EXPECT_NE(report.Shortfall().find("rows were recovered from the pages"), std::string::npos)
      << report.Shortfall();
  EXPECT_EQ(Text(file, "PRAGMA integrity_check"), "ok");
  EXPECT_FALSE(fs::exists(File("sales.REC")));

  SqliteConnection db(file, SqliteConnection::Mode::ReadOnly);
  db.Execute("ATTACH '" + File("original.db").string() + "' AS original");
  auto number = [&](const std::string& sql) {
    SqliteStatement statement(db, sql);
    return statement.Step() ? statement.ColumnInt64(0) : -1;
  };
  EXPECT_EQ(number("SELECT count(*) FROM items"), 6000);
  EXPECT_EQ(number("SELECT count(*) FROM (SELECT * FROM items EXCEPT SELECT * FROM "
                   "original.items)"),
            0);
  EXPECT_EQ(number("SELECT count(*) FROM tags"), 3000 - tagsLost);
  EXPECT_EQ(number("SELECT count(*) FROM (SELECT * FROM tags EXCEPT SELECT * FROM "
                   "original.tags)"),
            0);
}

// With the header gone, the text encoding is no longer written anywhere but in the records:
// the rows recovered from the pages of a UTF-16 file must be read as UTF-16.
TEST_F(RepairWithPagesTest, TextOfAUtf16FileWithoutHeaderIsReadInItsEncoding) {
  for (const char* encoding : {"UTF-16le", "UTF-16be"}) {
    SCOPED_TRACE(encoding);
    const fs::path file = File(std::string("utf16-") + encoding + ".mdb");
    {
      SqliteConnection db(file, SqliteConnection::Mode::Create);
      db.Execute(std::string("PRAGMA encoding='") + encoding +
                 "'; PRAGMA page_size=1024;"
                 "CREATE TABLE items (id INTEGER PRIMARY KEY, name TEXT);"
                 "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 3000) "
                 "INSERT INTO items SELECT i, printf('Küche №%05d – Grüße', i) FROM c");
    }
    const std::string names = Text(file, "SELECT group_concat(name) FROM items");
    const std::int64_t root =
        std::stoll(Text(file, "SELECT rootpage FROM sqlite_schema WHERE name = 'items'"));
    Patch(file, (root - 1) * 1024, std::string(1024, '\x5c'));
    Patch(file, 0, std::string(100, '\0'));

    platform::RepairReport report;
    platform::DatabaseRepair::Run(file, "Q:\\utf16.mdb", report).reset();
    EXPECT_GT(report.rowsFromPages, 2900);
    EXPECT_EQ(Text(file, "SELECT count(*) FROM items"), "3000");
    EXPECT_TRUE(Text(file, "SELECT group_concat(name) FROM items") == names)
        << Text(file, "SELECT name FROM items LIMIT 1");
  }
}

TEST_F(RepairWithPagesTest, AFileWithNoSchemaLeftStaysAsItWasAndItsRecordsAreKeptBesideIt) {
  const fs::path file = File("sales.mdb");
  MakeFile(file);
  {
    // Page 1 as its only schema page.
    SqliteConnection db(file, SqliteConnection::Mode::ReadOnly);
    ASSERT_EQ(Text(file, "SELECT count(*) FROM dbstat WHERE name = 'sqlite_schema'"), "1");
  }
  Patch(file, 0, std::string(1024, '\0'));
  const std::string before = Bytes(file);

  platform::RepairReport report;
  try {
    platform::DatabaseRepair::Run(file, "Q:\\sales.mdb", report).reset();
    ADD_FAILURE() << "repaired a file with no schema";
  } catch (const platform::Error& error) {
    EXPECT_EQ(error.Number(), platform::err::kUnrecognizedFormat);
    EXPECT_NE(error.Description().find("Q:\\sales.REC"), std::string::npos) << error.Description();
  }
  EXPECT_EQ(Bytes(file), before);
  ASSERT_TRUE(fs::exists(File("sales.REC")));
  EXPECT_EQ(Text(File("sales.REC"),
                 "SELECT count(*) FROM lost_and_found WHERE tree = 'table' AND columns = 3"),
            "6000");
}

}  // namespace
}  // namespace quorrel::test
