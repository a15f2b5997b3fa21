// Repair of broken files: files that are no database are refused and left exactly as they
// were; damaged databases are salvaged into a sound file that takes their place.
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <random>

#include "platform/core/ErrorNumber.h"
#include "platform/engine/RepairReport.h"
#include "platform/engine/SqliteConnection.h"
#include "tests/platform/engine/maintenance/MaintenanceTestSupport.h"

namespace quorrel::test {
namespace {

namespace fs = std::filesystem;

std::string RandomBytes(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes)
    c = static_cast<char>(random() & 0xff);
  return bytes;
}

void WriteBytes(const fs::path& file, const std::string& bytes) {
  std::ofstream stream(file, std::ios::binary | std::ios::trunc);
  stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(stream.good());
}

// ---------------------------------------------------------------------------------------------
// Files that are no database.

struct NotADatabaseCase {
  const char* label;
  std::string contents;
};

// Test names and failure messages show the case by its label.
void PrintTo(const NotADatabaseCase& c, std::ostream* out) {
  *out << c.label;
}

class NotADatabaseTest : public MaintenanceTest,
                         public ::testing::WithParamInterface<NotADatabaseCase> {};

TEST_P(NotADatabaseTest, IsRefusedAndLeftExactlyAsItWas) {
  const fs::path file = Host("sales.mdb");
  WriteBytes(file, GetParam().contents);
  const std::set<std::string> namesBefore = Names(Root());

  EXPECT_EQ(ErrorOf([&] { Engine().RepairDatabase(Drive("sales.mdb")); }),
            platform::err::kUnrecognizedFormat);
  EXPECT_EQ(ErrorOf([&] { Engine().CompactDatabase(Drive("sales.mdb"), Drive("sales.APB")); }),
            platform::err::kUnrecognizedFormat);

  EXPECT_EQ(Bytes(file), GetParam().contents);
  EXPECT_EQ(Names(Root()), namesBefore);
}

std::string Text() {
  std::string text;
  while (text.size() < 20000)
    text += "Quarterly sales, region north: 1200 units.\r\n";
  return text;
}

INSTANTIATE_TEST_SUITE_P(
    Tables, NotADatabaseTest,
    ::testing::Values(NotADatabaseCase{"empty", ""}, NotADatabaseCase{"text", Text()},
                      NotADatabaseCase{"random_bytes", RandomBytes(65536, 1)},
                      NotADatabaseCase{"short_random_bytes", RandomBytes(300, 2)},
                      NotADatabaseCase{"magic_then_random", std::string("SQLite format 3\0", 16) +
                                                                RandomBytes(8192 - 16, 3)}),
    [](const ::testing::TestParamInfo<NotADatabaseCase>& info) { return info.param.label; });

// ---------------------------------------------------------------------------------------------
// Damaged databases.

struct Damage {
  const char* label;
  SampleOptions options;
  // Damages the file; returns how many rows of items the damage destroys (-1: not known
  // exactly, some but not all).
  std::function<std::int64_t(const fs::path& file, const SampleOptions& options)> damage;
  // Whether the user version and application id survive (they live only in the header).
  bool keepsHeaderFields = true;
};

// Test names and failure messages show the case by its label.
void PrintTo(const Damage& c, std::ostream* out) {
  *out << c.label;
}

SampleOptions Options(int pageSize, const char* encoding = "UTF-8") {
  SampleOptions options;
  options.pageSize = pageSize;
  options.encoding = encoding;
  options.rows = 3000;
  options.userVersion = 12;
  options.applicationId = 77;
  options.permissions = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
  return options;
}

std::int64_t ZeroHeader(const fs::path& file, const SampleOptions&) {
  OverwriteBytes(file, 0, std::string(100, '\0'));
  return 0;
}

std::int64_t BreakMagic(const fs::path& file, const SampleOptions&) {
  OverwriteBytes(file, 0, "not SQLite data!");
  return 0;
}

// Five leaf pages of items, spread over the table, overwritten with garbage.
std::int64_t OverwriteLeaves(const fs::path& file, const SampleOptions& options) {
  const std::vector<Page> leaves = PagesOf(file, "items", "leaf");
  EXPECT_GT(leaves.size(), 20u);
  std::vector<std::int64_t> pages;
  std::int64_t lost = 0;
  for (std::size_t i = 1; i <= 5; ++i) {
    const Page& leaf = leaves[i * leaves.size() / 6];
    pages.push_back(leaf.number);
    lost += leaf.cells;
  }
  OverwritePages(file, pages, options.pageSize);
  return lost;
}

std::int64_t OverwriteIndex(const fs::path& file, const SampleOptions& options) {
  const std::vector<Page> leaves = PagesOf(file, "items_name", "leaf");
  OverwritePages(file, {leaves.at(leaves.size() / 2).number}, options.pageSize);
  return 0;
}

std::int64_t Truncate(const fs::path& file, const SampleOptions&) {
  fs::resize_file(file, fs::file_size(file) * 6 / 10);
  return -1;
}

class DamagedDatabaseTest : public MaintenanceTest, public ::testing::WithParamInterface<Damage> {};

TEST_P(DamagedDatabaseTest, IsSalvagedIntoASoundFileInItsPlace) {
  const Damage& damage = GetParam();
  const fs::path file = Host("sales.mdb");
  MakeSample(file, damage.options);
  const std::vector<std::string> original = Contents(file);
  const std::int64_t rows = damage.options.rows;
  const std::int64_t lost = damage.damage(file, damage.options);

  const platform::RepairReport report = Engine().RepairDatabase(Drive("sales.mdb"));
  EXPECT_TRUE(report.rebuilt);
  // A rebuild that lost no row has nothing to report; one that lost rows says so.
  EXPECT_EQ(report.Complete(), lost == 0) << report.Shortfall();
  EXPECT_EQ(report.Shortfall().empty(), lost == 0);
  // The salvaged file is held by the lock like any repaired one: compaction goes through it.
  Engine().CompactDatabase(Drive("sales.mdb"), Drive("sales.APB"));
  Engine().ReleaseMaintenanceLock();

  EXPECT_EQ(Names(Root()), (std::set<std::string>{"Quorrel", "sales.APB", "sales.mdb"}));
  EXPECT_EQ(Value(file, "PRAGMA quick_check"), "ok");
  EXPECT_EQ(Number(file, "PRAGMA page_size"), damage.options.pageSize);
  EXPECT_EQ(Value(file, "PRAGMA encoding"), damage.options.encoding);
  EXPECT_EQ(fs::status(file).permissions(), damage.options.permissions);
  EXPECT_EQ(Number(file, "PRAGMA user_version"),
            damage.keepsHeaderFields ? damage.options.userVersion : 0);
  EXPECT_EQ(Number(file, "PRAGMA application_id"),
            damage.keepsHeaderFields ? damage.options.applicationId : 0);
  EXPECT_EQ(Contents(Host("sales.APB")), Contents(file));

  if (lost == 0) {
    EXPECT_EQ(Contents(file), original);
    return;
  }
  // Every row that came back is the row that was there; the schema is whole.
  const std::vector<std::string> items =
      Rows(file, "SELECT id, name, qty, price, hex(data) FROM items ORDER BY id");
  for (const std::string& row : items) {
    const std::int64_t id = std::stoll(row.substr(0, row.find('|')));
    EXPECT_EQ(row, ItemRow(id));
  }
  if (lost > 0) {
    // Only the rows on the damaged pages are gone.
    EXPECT_EQ(static_cast<std::int64_t>(items.size()), rows - lost);
  } else {
    EXPECT_GT(items.size(), 0u);
    EXPECT_LT(static_cast<std::int64_t>(items.size()), rows);
  }
  EXPECT_EQ(Rows(file, "SELECT type, name FROM sqlite_schema ORDER BY type, name"),
            (std::vector<std::string>{"index|items_name", "table|items", "table|sqlite_sequence",
                                      "table|tags", "trigger|items_audit", "view|cheap"}));
}

INSTANTIATE_TEST_SUITE_P(
    Tables, DamagedDatabaseTest,
    ::testing::Values(Damage{"zeroed_header", Options(4096), ZeroHeader, false},
                      Damage{"zeroed_header_small_pages", Options(512), ZeroHeader, false},
                      Damage{"zeroed_header_large_pages", Options(65536), ZeroHeader, false},
                      Damage{"zeroed_header_utf16be", Options(4096, "UTF-16be"), ZeroHeader, false},
                      Damage{"broken_magic", Options(4096), BreakMagic},
                      Damage{"overwritten_leaf_pages", Options(4096), OverwriteLeaves},
                      Damage{"overwritten_leaf_pages_small_pages", Options(1024), OverwriteLeaves},
                      Damage{"overwritten_index_page", Options(4096), OverwriteIndex},
                      Damage{"truncated", Options(4096), Truncate}),
    [](const ::testing::TestParamInfo<Damage>& info) { return info.param.label; });

// ---------------------------------------------------------------------------------------------
// Single cases.

using BrokenFileTest = MaintenanceTest;

TEST_F(BrokenFileTest, HotJournalIsRolledBackAndRemoved) {
  const fs::path file = Host("sales.mdb");
  MakeSample(file, SampleOptions{});
  const std::vector<std::string> committed = Contents(file);
  const std::string bytesBefore = Bytes(file);
  RunHelper("crash", file);
  ASSERT_TRUE(Exists(Sibling(file, "-journal")));
  ASSERT_NE(Bytes(file), bytesBefore) << "the interrupted transaction should have reached the file";

  Engine().RepairDatabase(Drive("sales.mdb"));
  EXPECT_FALSE(Exists(Sibling(file, "-journal")));
  Engine().ReleaseMaintenanceLock();

  EXPECT_EQ(Contents(file), committed);
  EXPECT_EQ(Bytes(file), bytesBefore);
}

TEST_F(BrokenFileTest, MissingFileIs3024) {
  EXPECT_EQ(ErrorOf([&] { Engine().RepairDatabase(Drive("missing.mdb")); }),
            platform::err::kCouldNotFindFile);
  EXPECT_EQ(ErrorOf([&] { Engine().CompactDatabase(Drive("missing.mdb"), Drive("x.APB")); }),
            platform::err::kCouldNotFindFile);
  EXPECT_FALSE(Exists(Host("x.APB")));
}

// A damaged schema is the file's own text: what it says must not run as anything but one
// CREATE statement in the new file.
TEST_F(BrokenFileTest, SalvageRunsNothingButCreateStatementsFromTheSchema) {
  const fs::path file = Host("sales.mdb");
  MakeSample(file, SampleOptions{});
  const fs::path planted = Root() / "planted.db";
  const std::vector<std::string> items = Rows(file, "SELECT * FROM items ORDER BY id");
  const std::vector<Page> indexLeaves = PagesOf(file, "items_name", "leaf");
  {
    platform::SqliteConnection connection(file, platform::SqliteConnection::Mode::ReadWrite);
    sqlite3_db_config(connection.Handle(), SQLITE_DBCONFIG_DEFENSIVE, 0, nullptr);
    connection.Execute("PRAGMA writable_schema=ON");
    connection.Execute(
        "UPDATE sqlite_schema SET sql = 'CREATE VIEW cheap AS SELECT 1; "
        "ATTACH DATABASE ''" +
        planted.string() + "'' AS p' WHERE name = 'cheap'");
    connection.Execute(
        "INSERT INTO sqlite_schema VALUES ('view', 'evil', 'evil', 0, "
        "'ATTACH DATABASE ''" +
        planted.string() + "'' AS q')");
    // One CREATE statement, but of a temporary trigger that would fire on every row copied.
    connection.Execute(
        "INSERT INTO sqlite_schema VALUES ('table', 'tamper', 'tamper', 0, 'CREATE TEMP TRIGGER "
        "tamper AFTER INSERT ON items BEGIN UPDATE items SET name = ''tampered'' WHERE id = "
        "new.id; END')");
  }
  OverwritePages(file, {indexLeaves.at(indexLeaves.size() / 2).number}, 4096);

  Engine().RepairDatabase(Drive("sales.mdb"));
  Engine().ReleaseMaintenanceLock();

  EXPECT_FALSE(Exists(planted));
  EXPECT_EQ(Rows(file, "SELECT name FROM sqlite_schema WHERE type = 'view'"),
            std::vector<std::string>{});
  EXPECT_EQ(Rows(file, "SELECT * FROM items ORDER BY id"), items);
  EXPECT_EQ(Value(file, "PRAGMA quick_check"), "ok");
}

// A full-text table lives in shadow tables that its module writes; the salvage recreates the
// table and copies the shadow tables' rows, so that the text index answers as before.
TEST_F(BrokenFileTest, SalvageKeepsAFullTextTable) {
  const fs::path file = Host("sales.mdb");
  MakeSample(file, SampleOptions{});
  Sql(file,
      "CREATE VIRTUAL TABLE notes USING fts5 (body);"
      "INSERT INTO notes (rowid, body) SELECT id, 'note on ' || name || "
      "CASE WHEN id % 7 = 0 THEN ' urgent' ELSE '' END FROM items");
  const std::string query = "SELECT rowid FROM notes WHERE notes MATCH 'urgent' ORDER BY rowid";
  const std::vector<std::string> urgent = Rows(file, query);
  ASSERT_EQ(urgent.size(), 285u);
  const std::vector<Page> leaves = PagesOf(file, "items_name", "leaf");
  OverwritePages(file, {leaves.at(leaves.size() / 2).number}, 4096);

  Engine().RepairDatabase(Drive("sales.mdb"));
  Engine().ReleaseMaintenanceLock();

  EXPECT_EQ(Value(file, "PRAGMA quick_check"), "ok");
  EXPECT_EQ(Rows(file, query), urgent);
  EXPECT_EQ(Number(file, "SELECT count(*) FROM notes"), SampleOptions{}.rows);
  EXPECT_EQ(Rows(file, "SELECT body FROM notes WHERE rowid = 14"),
            std::vector<std::string>{"note on item 14 urgent"});
}

// SQLite replays a -wal beside a file whenever it opens it, whatever the file's header says,
// and the file services carry a -journal along with the file. Those left beside a file whose
// header is gone belong to the old file and go with it, never to be paired with the salvaged
// one.
TEST_F(BrokenFileTest, LeftoverJournalsBesideAFileWithoutHeaderGoWithIt) {
  const fs::path file = Host("sales.mdb");
  MakeSample(file, SampleOptions{});
  ZeroHeader(file, SampleOptions{});
  WriteBytes(Sibling(file, "-wal"), RandomBytes(10000, 4));
  WriteBytes(Sibling(file, "-journal"), std::string(4096, '\0'));

  Engine().RepairDatabase(Drive("sales.mdb"));
  EXPECT_FALSE(Exists(Sibling(file, "-wal")));
  EXPECT_FALSE(Exists(Sibling(file, "-journal")));
  Engine().ReleaseMaintenanceLock();

  EXPECT_EQ(Value(file, "PRAGMA quick_check"), "ok");
  EXPECT_EQ(Number(file, "SELECT count(*) FROM items"), SampleOptions{}.rows);
  EXPECT_EQ(Names(Root()), (std::set<std::string>{"Quorrel", "sales.mdb"}));
}

TEST_F(BrokenFileTest, SalvageThatCannotWriteLeavesTheFileAsItWas) {
  const fs::path file = Host("sales.mdb");
  SampleOptions options;
  options.rows = 5000;
  MakeSample(file, options);
  OverwriteLeaves(file, options);
  const std::string damaged = Bytes(file);
  const std::set<std::string> namesBefore = Names(Root());

  int error = 0;
  {
    FileSizeLimit limit(fs::file_size(file) / 4);
    error = ErrorOf([&] { Engine().RepairDatabase(Drive("sales.mdb")); });
  }
  EXPECT_NE(error, 0);
  EXPECT_EQ(Bytes(file), damaged);
  EXPECT_EQ(Names(Root()), namesBefore);
}

TEST_F(BrokenFileTest, ZeroedHeaderSalvageThatCannotWriteLeavesTheFileAsItWas) {
  const fs::path file = Host("sales.mdb");
  SampleOptions options;
  options.rows = 5000;
  MakeSample(file, options);
  ZeroHeader(file, options);
  const std::string damaged = Bytes(file);
  const std::set<std::string> namesBefore = Names(Root());

  int error = 0;
  {
    FileSizeLimit limit(fs::file_size(file) / 2);
    error = ErrorOf([&] { Engine().RepairDatabase(Drive("sales.mdb")); });
  }
  EXPECT_NE(error, 0);
  EXPECT_EQ(Bytes(file), damaged);
  EXPECT_EQ(Names(Root()), namesBefore);
}

}  // namespace
}  // namespace quorrel::test
