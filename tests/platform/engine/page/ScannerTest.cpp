// The page scan over real files SQLite wrote, then damaged on purpose: every record read back
// exactly as stored whatever its size and page size, and hostile pages that must not make the
// scan misread, loop or read twice.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/engine/RawFileReader.h"
#include "platform/engine/SqliteConnection.h"
#include "platform/engine/SqliteStatement.h"
#include "platform/engine/page/LeafScanner.h"
#include "platform/engine/page/PageReader.h"
#include "tests/support/TempDrive.h"

namespace quorrel::test {
namespace {
namespace fs = std::filesystem;
using platform::RawFileReader;
using platform::SqliteConnection;
using platform::SqliteStatement;
using platform::page::FoundRecord;
using platform::page::LeafScanner;
using platform::page::PageReader;
using platform::page::RecordValue;

struct Scan {
  std::uint32_t pageSize = 0;
  std::uint32_t unreadable = 0;
  std::vector<FoundRecord> records;
};

Scan ScanFile(const fs::path& file) {
  SqliteConnection connection(file, SqliteConnection::Mode::ReadOnly);
  const RawFileReader reader(connection);
  const PageReader pages(reader);
  LeafScanner scanner(pages, pages.Encoding());
  scanner.MapStructure();
  Scan scan;
  scan.pageSize = pages.PageSize();
  scanner.ScanLeaves([&](const FoundRecord& record) { scan.records.push_back(record); });
  scan.unreadable = scanner.PagesUnreadable();
  return scan;
}

void Patch(const fs::path& file, std::int64_t offset, const std::string& bytes) {
  std::fstream f(file, std::ios::binary | std::ios::in | std::ios::out);
  f.seekp(offset);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string Read(const fs::path& file, std::int64_t offset, std::size_t size) {
  std::ifstream f(file, std::ios::binary);
  f.seekg(offset);
  std::string bytes(size, '\0');
  f.read(bytes.data(), static_cast<std::streamsize>(size));
  return bytes;
}

std::string Be32(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
          static_cast<char>(v)};
}

std::int64_t Number(const fs::path& file, const std::string& sql) {
  SqliteConnection db(file, SqliteConnection::Mode::ReadOnly);
  SqliteStatement statement(db, sql);
  return statement.Step() ? statement.ColumnInt64(0) : -1;
}

class ScannerTest : public ::testing::Test {
 protected:
  fs::path File(const std::string& name) const { return drive_.Root() / name; }
  TempDrive drive_;
};

// Payload sizes around each page size's overflow thresholds, and far past them, in a rowid
// table and in a WITHOUT ROWID table whose long keys also fill its interior pages.
TEST_F(ScannerTest, ReadsEveryRecordBackAsStoredAtEveryPageSize) {
  for (const int pageSize : {512, 1024, 4096, 65536}) {
    SCOPED_TRACE("page size " + std::to_string(pageSize));
    const fs::path file = File("round-" + std::to_string(pageSize) + ".db");
    {
      SqliteConnection db(file, SqliteConnection::Mode::Create);
      db.Execute("PRAGMA page_size=" + std::to_string(pageSize) +
                 "; CREATE TABLE t (id INTEGER PRIMARY KEY, v, n, r);"
                 "CREATE TABLE w (k BLOB PRIMARY KEY, v) WITHOUT ROWID; BEGIN");
      SqliteStatement t(db, "INSERT INTO t VALUES (?1, randomblob(?2), ?3, ?4)");
      SqliteStatement w(db, "INSERT INTO w VALUES (randomblob(?1), ?2)");
      // Every size within a few bytes of where a payload starts to spill, for table and index
      // pages, and of each further overflow page; a few in between.
      const int u = pageSize;
      const int minLocal = (u - 12) * 32 / 255 - 23;
      std::set<int> sizes;
      for (const int edge : {0, minLocal, (u - 12) * 64 / 255 - 23, u - 35, minLocal + (u - 4),
                             minLocal + 2 * (u - 4), u - 35 + (u - 4)}) {
        for (int d = -6; d <= 6; ++d)
          sizes.insert(std::max(0, edge + d));
      }
      for (int size = 0; size < 3 * u; size += u / 7)
        sizes.insert(size);
      std::int64_t id = -3;
      for (const int size : sizes) {
        t.Reset();
        t.BindInt64(1, id++);
        t.BindInt64(2, size);
        t.BindInt64(3, (std::int64_t{1} << (size % 63)) * (size % 2 ? -1 : 1));
        t.BindDouble(4, size * -0.001);
        t.Step();
        // The shortest random keys can repeat (two sizes share each key length): a repeated
        // key is drawn again, so that every size is stored.
        int drawn = SQLITE_CONSTRAINT_PRIMARYKEY;
        while (drawn == SQLITE_CONSTRAINT_PRIMARYKEY) {
          w.Reset();
          w.BindInt64(1, size / 2 + 1);
          w.BindInt64(2, size);
          drawn = w.TryStep();
        }
        ASSERT_EQ(drawn, SQLITE_DONE) << db.LastMessage();
      }
      db.Execute("COMMIT");
    }
    std::map<std::int64_t, std::vector<std::string>> expectedT;
    std::map<std::string, std::int64_t> expectedW;
    {
      SqliteConnection db(file, SqliteConnection::Mode::ReadOnly);
      SqliteStatement t(db, "SELECT id, v, n, r FROM t");
      while (t.Step()) {
        const auto* v = static_cast<const char*>(sqlite3_column_blob(t.Handle(), 1));
        expectedT[t.ColumnInt64(0)] = {
            std::string(v ? v : "", static_cast<std::size_t>(sqlite3_column_bytes(t.Handle(), 1))),
            std::to_string(t.ColumnInt64(2)), std::to_string(t.ColumnDouble(3))};
      }
      SqliteStatement w(db, "SELECT k, v FROM w");
      while (w.Step()) {
        const auto* k = static_cast<const char*>(sqlite3_column_blob(w.Handle(), 0));
        expectedW[std::string(k, static_cast<std::size_t>(sqlite3_column_bytes(w.Handle(), 0)))] =
            w.ColumnInt64(1);
      }
    }

    const Scan scan = ScanFile(file);
    EXPECT_EQ(scan.pageSize, static_cast<std::uint32_t>(pageSize));
    EXPECT_EQ(scan.unreadable, 0u);
    std::map<std::int64_t, std::vector<std::string>> foundT;
    std::map<std::string, std::int64_t> foundW;
    for (const FoundRecord& record : scan.records) {
      if (record.table && record.values.size() == 4) {
        EXPECT_TRUE(foundT.count(record.rowid) == 0) << "rowid " << record.rowid << " twice";
        foundT[record.rowid] = {record.values[1].bytes, std::to_string(record.values[2].integer),
                                std::to_string(record.values[3].real)};
      } else if (!record.table) {
        ASSERT_EQ(record.values.size(), 2u);
        EXPECT_TRUE(foundW.count(record.values[0].bytes) == 0) << "a key twice";
        foundW[record.values[0].bytes] = record.values[1].integer;
      }
    }
    EXPECT_TRUE(foundT == expectedT) << foundT.size() << " of " << expectedT.size() << " rows";
    EXPECT_TRUE(foundW == expectedW) << foundW.size() << " of " << expectedW.size() << " rows";
  }
}

TEST_F(ScannerTest, GuessesThePageSizeWhenTheHeaderIsGone) {
  for (const int pageSize : {512, 1024, 8192, 65536}) {
    SCOPED_TRACE("page size " + std::to_string(pageSize));
    const fs::path file = File("guess-" + std::to_string(pageSize) + ".db");
    {
      SqliteConnection db(file, SqliteConnection::Mode::Create);
      db.Execute("PRAGMA page_size=" + std::to_string(pageSize) +
                 "; CREATE TABLE t (v); WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
                 "FROM c WHERE i < 2000) INSERT INTO t SELECT printf('row %d', i) FROM c");
    }
    Patch(file, 0, std::string(100, '\0'));
    const Scan scan = ScanFile(file);
    EXPECT_EQ(scan.pageSize, static_cast<std::uint32_t>(pageSize));
    EXPECT_EQ(scan.records.size(), 2001u);  // the rows and the schema's one record
  }
}

// Free pages are not zeroed when secure_delete is off: the leaves of a dropped table are still
// on them, and must not come back as rows.
TEST_F(ScannerTest, LeavesOfFreePagesAreNotRead) {
  const fs::path file = File("free.db");
  {
    SqliteConnection db(file, SqliteConnection::Mode::Create);
    db.Execute(
        "PRAGMA secure_delete=OFF; PRAGMA page_size=1024; CREATE TABLE kept (v);"
        "CREATE TABLE dropped (v); INSERT INTO kept VALUES ('kept');"
        "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 500) "
        "INSERT INTO dropped SELECT 'dropped ' || i FROM c; DROP TABLE dropped");
  }
  ASSERT_GT(Number(file, "PRAGMA freelist_count"), 2);
  const Scan scan = ScanFile(file);
  for (const FoundRecord& record : scan.records) {
    for (const RecordValue& value : record.values)
      EXPECT_NE(value.bytes.rfind("dropped ", 0), 0u) << "read from a free page " << record.page;
  }
  EXPECT_EQ(scan.unreadable, 0u);
}

// Rows 1 and 2 of one leaf page each carry a 10000-byte payload on overflow pages.
class OverflowTest : public ScannerTest {
 protected:
  void SetUp() override {
    file_ = File("overflow.db");
    SqliteConnection db(file_, SqliteConnection::Mode::Create);
    db.Execute(
        "PRAGMA page_size=4096; CREATE TABLE t (id INTEGER PRIMARY KEY, v BLOB);"
        "INSERT INTO t VALUES (1, randomblob(10000)), (2, randomblob(10000))");
  }
  // The overflow pages of row `id` in chain order (dbstat names them by cell and position).
  std::vector<std::uint32_t> Chain(int id) {
    SqliteConnection db(file_, SqliteConnection::Mode::ReadOnly);
    SqliteStatement pages(db,
                          "SELECT pageno FROM dbstat WHERE name = 't' AND pagetype = 'overflow' "
                          "AND path LIKE printf('/%03x+%%', ?1) ORDER BY path");
    pages.BindInt64(1, id - 1);
    std::vector<std::uint32_t> chain;
    while (pages.Step())
      chain.push_back(static_cast<std::uint32_t>(pages.ColumnInt64(0)));
    return chain;
  }
  std::int64_t Offset(std::uint32_t page) const { return std::int64_t{page - 1} * 4096; }
  std::vector<std::int64_t> RowidsWithBlob() {
    std::vector<std::int64_t> rowids;
    for (const FoundRecord& record : ScanFile(file_).records) {
      if (record.table && record.values.size() == 2 && record.values[1].bytes.size() == 10000)
        rowids.push_back(record.rowid);
    }
    return rowids;
  }
  fs::path file_;
};

TEST_F(OverflowTest, SoundChainsAreFollowed) {
  ASSERT_EQ(Chain(1).size(), 2u);
  EXPECT_EQ(RowidsWithBlob(), (std::vector<std::int64_t>{1, 2}));
}

TEST_F(OverflowTest, AChainThatLoopsOnItselfIsRefused) {
  const std::uint32_t first = Chain(1).front();
  Patch(file_, Offset(first), Be32(first));
  EXPECT_EQ(RowidsWithBlob(), (std::vector<std::int64_t>{2}));
}

TEST_F(OverflowTest, AChainIsReadForOneRecordOnly) {
  // Row 2's cell points at row 1's chain: it would read row 1's bytes as its own.
  const std::int64_t leaf = Number(file_, "SELECT rootpage FROM sqlite_schema WHERE name='t'");
  const std::string page = Read(file_, (leaf - 1) * 4096, 4096);
  const std::size_t at = page.find(Be32(Chain(2).front()));
  ASSERT_NE(at, std::string::npos);
  Patch(file_, (leaf - 1) * 4096 + static_cast<std::int64_t>(at), Be32(Chain(1).front()));
  EXPECT_EQ(RowidsWithBlob(), (std::vector<std::int64_t>{1}));
}

TEST_F(OverflowTest, AChainWhoseLastPageNamesANextPageIsRefused) {
  // Row 1's last overflow page overwritten: its "next page" is no longer 0. SQLite itself
  // reads such a row, with the overwritten bytes in it.
  Patch(file_, Offset(Chain(1).back()), std::string(4096, '\x5a'));
  EXPECT_EQ(RowidsWithBlob(), (std::vector<std::int64_t>{2}));
}

TEST_F(ScannerTest, APageOfRandomBytesIsCountedUnreadableAndYieldsNothing) {
  const fs::path file = File("random.db");
  {
    SqliteConnection db(file, SqliteConnection::Mode::Create);
    db.Execute(
        "PRAGMA page_size=1024; CREATE TABLE t (v TEXT);"
        "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 3000) "
        "INSERT INTO t SELECT printf('row %05d', i) FROM c");
  }
  const std::int64_t victim = Number(file, "SELECT max(pageno) FROM dbstat WHERE pagetype='leaf'");
  std::string garbage(1024, '\0');
  unsigned state = 12345;
  for (char& c : garbage) {
    state = state * 1103515245u + 12345u;
    c = static_cast<char>(state >> 16);
  }
  garbage[0] = 0x0d;  // a leaf by its first byte
  Patch(file, (victim - 1) * 1024, garbage);
  const Scan scan = ScanFile(file);
  EXPECT_EQ(scan.unreadable, 1u);
  for (const FoundRecord& record : scan.records)
    EXPECT_NE(record.page, static_cast<std::uint32_t>(victim));
}

}  // namespace
}  // namespace quorrel::test
