/*
 * Builds sample databases and measures how much of one comes back after a damaged copy is
 * repaired. Each row is turned into one string by SQL that TablesOf and RowExpression build, so
 * rows from different files can be compared as sets. SalvageAndCompare first runs the tree walk
 * alone into a file of its own, then the full repair on a copy, and holds both against the
 * original. CompareRecovery then adds the rows that are found in the recovery database but not in
 * their tables, so no row is counted in both places. The work folder must be fresh for each call,
 * because copying onto an existing file fails.
 */
#include "tests/platform/engine/page/PageCorpus.h"

#include <sqlite3.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <random>

#include "platform/core/Error.h"
#include "platform/core/ErrorNumber.h"
#include "platform/engine/DatabaseHeader.h"
#include "platform/engine/DatabaseRepair.h"
#include "platform/engine/MaintenanceLock.h"
#include "platform/engine/RawFileReader.h"
#include "platform/engine/Salvage.h"
#include "platform/engine/SqliteConnection.h"
#include "platform/engine/SqliteStatement.h"

namespace quorrel::test {
namespace fs = std::filesystem;
using platform::SqliteConnection;
using platform::SqliteStatement;

namespace {

std::string Letters(std::mt19937& random, std::size_t length) {
  static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz      ";
  std::string text(length, ' ');
  // The array's terminating NUL is left out of the draw, since it would put a zero byte inside the
  // text.
  for (char& c : text)
    c = kAlphabet[random() % (sizeof kAlphabet - 1)];
  return text;
}

std::string Bytes(std::mt19937& random, std::size_t length) {
  std::string bytes(length, '\0');
  for (char& c : bytes)
    c = static_cast<char>(random() & 0xff);
  return bytes;
}

struct Column {
  std::string name;
  // True for an INTEGER PRIMARY KEY, whose value is the rowid itself. The record stores NULL in
  // its place.
  bool rowidAlias = false;
};

struct Table {
  std::string name;
  bool withoutRowid = false;
  std::vector<Column> columns;  // declared order
};

std::vector<Table> TablesOf(const SqliteConnection& db) {
  std::vector<Table> tables;
  // The underscore is escaped because LIKE takes it for any character. The filter leaves out
  // SQLite's own tables, such as sqlite_sequence.
  SqliteStatement list(db,
                       "SELECT name, sql FROM sqlite_schema WHERE type = 'table' AND name NOT "
                       "LIKE 'sqlite!_%' ESCAPE '!' ORDER BY name");
  while (list.Step()) {
    Table table;
    table.name = list.ColumnText(0);
    const std::string sql = list.ColumnText(1);
    // A plain text search, so it relies on the schema spelling the clause in capitals with one
    // space, as MakeSeed does.
    table.withoutRowid = sql.find("WITHOUT ROWID") != std::string::npos;
    tables.push_back(std::move(table));
  }
  for (Table& table : tables) {
    SqliteStatement info(db, "SELECT name, type, pk FROM pragma_table_info(?1) ORDER BY cid");
    info.BindText(1, table.name);
    while (info.Step()) {
      // The pk column gives the 1-based place in the primary key and 0 for other columns. The type
      // must be exactly INTEGER: a column declared INT PRIMARY KEY is no alias of the rowid.
      table.columns.push_back({info.ColumnText(0), !table.withoutRowid &&
                                                       info.ColumnInt64(2) == 1 &&
                                                       info.ColumnText(1) == "INTEGER"});
    }
  }
  return tables;
}

// A value as text: quote()'s form, except that a real with an integral value is written as
// the integer, which is how the file stores it (a record keeps no affinity to tell them apart).
std::string Canonical(const std::string& expression) {
  // 42.0 becomes 42, the same text quote() gives the integer 42, while 1.5 goes through quote()
  // unchanged.
  return "CASE WHEN typeof(" + expression + ") = 'real' AND " + expression + " = CAST(" +
         expression + " AS INTEGER) THEN CAST(CAST(" + expression +
         " AS INTEGER) AS TEXT) ELSE quote(" + expression + ") END";
}

std::string Quoted(const std::string& column) {
  return Canonical("\"" + column + "\"");
}

std::set<std::string> Strings(const SqliteConnection& db, const std::string& sql) {
  // A set loses no rows here, since each row's text includes its rowid or its primary key.
  std::set<std::string> rows;
  SqliteStatement statement(db, sql);
  while (statement.Step())
    rows.insert(statement.ColumnText(0));
  return rows;
}

// "rowid|c1|..." for a rowid table (`aliasAsNull`: its INTEGER PRIMARY KEY as NULL, as the
// record holds it), "c1|..." without.
std::string RowExpression(const Table& table, bool aliasAsNull) {
  // A customer with id 5 named Ann starts "5|5|'Ann'" in table form and "5|NULL|'Ann'" in record
  // form. Columns come in declared order, which matches the stored order of a WITHOUT ROWID table
  // only if its key columns are declared first, as in tags.
  std::string expression = table.withoutRowid ? "" : "quote(rowid)";
  for (const Column& column : table.columns) {
    if (!expression.empty())
      expression += " || '|' || ";
    expression += aliasAsNull && column.rowidAlias ? "'NULL'" : Quoted(column.name);
  }
  return expression;
}

// A check that finds problems returns a row for each, so the rows are joined and the result must
// be a single "ok".
bool Passes(const fs::path& file, const char* check) {
  SqliteConnection db(file, SqliteConnection::Mode::ReadOnly);
  SqliteStatement statement(db, std::string("PRAGMA ") + check);
  std::string all;
  while (statement.Step())
    all += statement.ColumnText(0) + ";";
  return all == "ok;";
}

std::int64_t CountRows(const TableRows& rows) {
  std::int64_t n = 0;
  for (const auto& [table, set] : rows)
    n += static_cast<std::int64_t>(set.size());
  return n;
}

void CopyWithHeader(const fs::path& from, const fs::path& to,
                    const platform::DatabaseHeader::Bytes& header) {
  std::ifstream in(from, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Overwrites the start of the bytes in memory and leaves the rest alone. The file must be at
  // least as long as the header, as the copy doesn't extend the string.
  std::copy(header.begin(), header.end(), bytes.begin());
  std::ofstream(to, std::ios::binary | std::ios::trunc) << bytes;
}

std::string ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Adds to `result` what the recovery database `recovery` (if there is one) holds: records of
// the original's rows that `salvaged` lacks, and records the original never held.
CorpusResult CompareRecovery(CorpusResult result, const fs::path& original,
                             const fs::path& recovery, const TableRows& salvaged) {
  if (fs::exists(recovery)) {
    if (!Passes(recovery, "integrity_check"))
      result.problems.push_back("the recovery database fails integrity_check");
    const RecordForms forms = RecordFormsOf(original);
    // The original's rows in record form, and where each is in salvaged form.
    SqliteConnection originalDb(original, SqliteConnection::Mode::ReadOnly);
    // The value joins table name and row with the byte 0x1f, so that it can be split again below.
    std::map<std::string, std::string> tableRowOf;  // record form -> salvaged form
    for (const Table& table : TablesOf(originalDb)) {
      SqliteStatement both(originalDb, "SELECT " + RowExpression(table, true) + ", " +
                                           RowExpression(table, false) + " FROM \"" + table.name +
                                           "\"");
      while (both.Step())
        tableRowOf[both.ColumnText(0)] = table.name + "\x1f" + both.ColumnText(1);
    }
    SqliteConnection lost(recovery, SqliteConnection::Mode::ReadOnly);
    // Rows moved aside unverified, as the walk read them: counted where they are the
    // original's (and missing from their table); those that are not are labelled as such.
    std::set<std::string> countedMoved;
    {
      const TableRows originalRows = RowsOf(original);
      SqliteStatement width(lost, "SELECT count(*) FROM pragma_table_info('unverified_rows')");
      width.Step();
      std::string select = "SELECT tbl, quote(rowid), columns";
      // Three columns are not values, so a table of 8 columns gives c1 to c5.
      for (int c = 1; c <= width.ColumnInt64(0) - 3; ++c)
        select += ", " + Canonical("c" + std::to_string(c));
      SqliteStatement moved(lost, select + " FROM unverified_rows");
      while (moved.Step()) {
        ++result.unverified;
        std::string row = moved.ColumnText(1);
        // The row's own count says how many values it has. The columns beyond it just fill the
        // table's width and would spoil the comparison.
        for (int c = 0; c < moved.ColumnInt64(2); ++c)
          row += "|" + moved.ColumnText(3 + c);
        const std::string table = moved.ColumnText(0);
        const auto known = originalRows.find(table);
        const auto in = salvaged.find(table);
        // A row counts if the original held it, its table lacks it and it wasn't counted before.
        // The insertion comes last so that a row failing an earlier test isn't marked as counted.
        if (known != originalRows.end() && known->second.count(row) != 0 &&
            (in == salvaged.end() || in->second.count(row) == 0) &&
            countedMoved.insert(table + "\x1f" + row).second)
          ++result.inRecoveryDb;
      }
    }
    SqliteStatement width(lost, "SELECT count(*) FROM pragma_table_info('lost_and_found')");
    width.Step();
    // Five columns are not values here, so a table of 9 columns gives c1 to c4.
    const int columns = static_cast<int>(width.ColumnInt64(0)) - 5;
    std::string select = "SELECT tree, quote(rowid), columns";
    for (int c = 1; c <= columns; ++c)
      select += ", " + Canonical("c" + std::to_string(c));
    SqliteStatement rows(lost, select + " FROM lost_and_found");
    std::set<std::string> counted;
    while (rows.Step()) {
      // Records from a table tree carry a rowid, which opens the form. Those from an index tree
      // have none, so their form starts with the first value.
      const bool table = rows.ColumnText(0) == "table";
      std::string form = table ? rows.ColumnText(1) : "";
      const int n = static_cast<int>(rows.ColumnInt64(2));
      // Must give the same text as RowExpression: rowid 5 with NULL and 'Ann' becomes
      // "5|NULL|'Ann'", and an index record of 12 and 5 becomes "12|5".
      for (int c = 0; c < n; ++c) {
        if (table || c > 0)
          form += "|";
        form += rows.ColumnText(3 + c);
      }
      // An index record may be a row of a WITHOUT ROWID table or an entry of the index on orders,
      // so both sets are searched.
      const bool known =
          table ? forms.tableRows.count(form) != 0
                : forms.indexRows.count(form) != 0 || forms.indexEntries.count(form) != 0;
      if (!known) {
        ++result.foreignRows;
        // The count goes on past 20, but the messages stop there to keep a badly failing case
        // readable.
        if (result.problems.size() < 20)
          result.problems.push_back("recovered record not in the original: " + form.substr(0, 80));
        continue;
      }
      const auto where = tableRowOf.find(form);
      if (where == tableRowOf.end() || countedMoved.count(where->second) != 0 ||
          !counted.insert(where->second).second)
        continue;  // an index entry, or a row counted already
      // Splits the joined text back into table and row, to count the row only if its own table
      // lacks it.
      const std::size_t split = where->second.find('\x1f');
      const auto in = salvaged.find(where->second.substr(0, split));
      if (in == salvaged.end() || in->second.count(where->second.substr(split + 1)) == 0)
        ++result.inRecoveryDb;
    }
  }
  return result;
}

}  // namespace

std::string Value(const fs::path& file, const std::string& sql) {
  SqliteConnection db(file, SqliteConnection::Mode::ReadOnly);
  SqliteStatement statement(db, sql);
  // The marker keeps a query without rows apart from one that returned an empty text.
  return statement.Step() ? statement.ColumnText(0) : "<no row>";
}

void MakeSeed(const fs::path& file, const SeedOptions& options) {
  // The seed depends on the page size alone, so each run draws the same values for the same
  // options.
  std::mt19937 random(7919u + static_cast<unsigned>(options.pageSize));
  SqliteConnection db(file, SqliteConnection::Mode::Create);
  // Page size and auto-vacuum must be set before the first table is created. On a database with
  // content they would wait for a VACUUM.
  db.Execute("PRAGMA page_size=" + std::to_string(options.pageSize) +
             "; PRAGMA auto_vacuum=" + options.autoVacuum + "; PRAGMA journal_mode=DELETE");
  // The tables differ in how they are stored: with a rowid alias, with long values and an index,
  // as an index tree without rowids, and with a plain hidden rowid.
  db.Execute(
      "CREATE TABLE customers (id INTEGER PRIMARY KEY, name TEXT NOT NULL, email TEXT, "
      "joined REAL);"
      "CREATE TABLE orders (id INTEGER PRIMARY KEY, customer INTEGER, amount REAL, note TEXT, "
      "receipt BLOB);"
      "CREATE INDEX orders_customer ON orders (customer);"
      "CREATE TABLE tags (tag TEXT PRIMARY KEY, weight INTEGER NOT NULL, label TEXT) "
      "WITHOUT ROWID;"
      "CREATE TABLE events (kind TEXT, at INTEGER, payload BLOB);"
      "CREATE TABLE scratch (filler BLOB);");
  // One transaction for all inserts, as a commit for each row would make the seeds very slow to
  // build.
  db.Execute("BEGIN");
  const int rows = options.rows;
  {
    SqliteStatement insert(db, "INSERT INTO customers VALUES (?1, ?2, ?3, ?4)");
    for (int i = 1; i <= rows; ++i) {
      // A statement that has been stepped must be reset before SQLite accepts new bindings.
      insert.Reset();
      insert.BindInt64(1, i);
      insert.BindText(2, "Customer " + std::to_string(i) + " " + Letters(random, random() % 24));
      if (i % 7 == 0)
        insert.BindNull(3);
      else
        insert.BindText(3, "c" + std::to_string(i) + "@example.org");
      // Some of these are whole numbers, such as 40037 for row 100, which is the case Canonical
      // has to even out.
      insert.BindDouble(4, 40000.0 + i * 0.37);
      insert.Step();
    }
  }
  {
    SqliteStatement insert(db, "INSERT INTO orders VALUES (?1, ?2, ?3, ?4, ?5)");
    for (int i = 1; i <= rows; ++i) {
      insert.Reset();
      insert.BindInt64(1, i);
      // Inside the loop `rows` is at least 1.
      insert.BindInt64(2, static_cast<std::int64_t>(random() % static_cast<unsigned>(rows)) + 1);
      insert.BindDouble(3, static_cast<double>(random() % 100000) / 100.0);
      // Every fortieth note has 1500 to 5499 letters, longer than a 1024-byte page and in part
      // than a 4096-byte one, so its row spills onto overflow pages. Other notes have 8 to 47.
      const std::size_t noteLength = i % 40 == 0 ? 1500 + random() % 4000 : 8 + random() % 40;
      insert.BindText(4, Letters(random, noteLength));
      if (i % 11 == 0) {
        insert.BindNull(5);
      } else {
        const std::string blob = Bytes(random, random() % 80);
        // SQLITE_TRANSIENT makes SQLite take its own copy, which is needed because the string is
        // gone before the statement is stepped. A blob of length 0 stays an empty blob, not NULL,
        // as the string's data pointer is never null.
        sqlite3_bind_blob(insert.Handle(), 5, blob.data(), static_cast<int>(blob.size()),
                          SQLITE_TRANSIENT);
      }
      insert.Step();
    }
  }
  {
    SqliteStatement insert(db, "INSERT INTO tags VALUES (?1, ?2, ?3)");
    for (int i = 1; i <= rows / 2; ++i) {
      insert.Reset();
      // 1000003 is prime, so the numbers are distinct for every row below that count and the
      // primary key can't clash. They also arrive out of key order: row 127 gives 1005713 -
      // 1000003 = 5710.
      insert.BindText(1, "tag-" + std::to_string(i * 7919 % 1000003) + "-" + Letters(random, 6));
      insert.BindInt64(2, static_cast<std::int64_t>(random() % 1000));
      insert.BindText(3, Letters(random, 10 + random() % 60));
      insert.Step();
    }
  }
  {
    SqliteStatement insert(db, "INSERT INTO events VALUES (?1, ?2, ?3)");
    static constexpr const char* kKinds[] = {"open", "close", "sync", "error", "login"};
    for (int i = 1; i <= rows / 3; ++i) {
      insert.Reset();
      insert.BindText(1, kKinds[random() % 5]);
      insert.BindInt64(2, 1700000000 + i * 17);
      const std::string blob = Bytes(random, 16);
      sqlite3_bind_blob(insert.Handle(), 3, blob.data(), static_cast<int>(blob.size()),
                        SQLITE_TRANSIENT);
      insert.Step();
    }
  }
  {
    // Filler that is dropped at the end to leave free pages: 8000 rows give 320 blobs, or 224000
    // bytes. Incremental auto-vacuum keeps those pages in the file until it is told to release
    // them.
    SqliteStatement insert(db, "INSERT INTO scratch VALUES (randomblob(700))");
    for (int i = 0; i < rows / 25; ++i) {
      insert.Reset();
      insert.Step();
    }
  }
  db.Execute("COMMIT");
  // Gaps in the keys, free blocks on the pages, and free pages.
  db.Execute("DELETE FROM customers WHERE id % 13 = 0; DROP TABLE scratch");
}

TableRows RowsOf(const fs::path& file) {
  SqliteConnection db(file, SqliteConnection::Mode::ReadOnly);
  TableRows rows;
  for (const Table& table : TablesOf(db)) {
    // A table without rows still gets an entry, with an empty set.
    rows[table.name] =
        Strings(db, "SELECT " + RowExpression(table, false) + " FROM \"" + table.name + "\"");
  }
  return rows;
}

RecordForms RecordFormsOf(const fs::path& file) {
  SqliteConnection db(file, SqliteConnection::Mode::ReadOnly);
  RecordForms forms;
  for (const Table& table : TablesOf(db)) {
    const std::set<std::string> rows =
        Strings(db, "SELECT " + RowExpression(table, true) + " FROM \"" + table.name + "\"");
    (table.withoutRowid ? forms.indexRows : forms.tableRows).insert(rows.begin(), rows.end());
  }
  // An entry of this index is the customer followed by the rowid, which is the order's id. The
  // query needs the orders table, so this works on a seed and not on just any database.
  forms.indexEntries = Strings(db, "SELECT quote(customer) || '|' || quote(id) FROM orders");
  return forms;
}

CorpusResult SalvageAndCompare(const fs::path& original, const fs::path& damaged,
                               const fs::path& work) {
  CorpusResult result;
  const TableRows originalRows = RowsOf(original);
  result.originalRows = CountRows(originalRows);
  // The tree walk alone, as the salvage ran before it recovered from the pages.
  const fs::path walkOnly = work / "walk-only.db";
  const fs::path scratch = work / "scratch.db";
  // An empty file is a valid database without tables, so RowsOf can open it and finds no rows even
  // when neither salvage below runs.
  std::ofstream(walkOnly, std::ios::binary | std::ios::trunc).close();
  {
    SqliteConnection source(damaged, SqliteConnection::Mode::ReadOnly);
    const bool accepted = sqlite3_exec(source.Handle(), "PRAGMA schema_version", nullptr, nullptr,
                                       nullptr) == SQLITE_OK;
    if (accepted) {
      platform::Salvage::Run(source, walkOnly);
    } else {
      // Without a header that can be rebuilt, the walk file stays empty and the walk counts as
      // having found no rows.
      const std::optional<platform::DatabaseHeader::Bytes> header =
          platform::DatabaseHeader::Rebuild(platform::RawFileReader(source));
      if (header) {
        // The new header goes onto a scratch copy, because the damaged file is needed unchanged
        // for the repair below.
        CopyWithHeader(damaged, scratch, *header);
        SqliteConnection rebuilt(scratch, SqliteConnection::Mode::ReadOnly);
        platform::Salvage::Run(rebuilt, walkOnly);
      }
    }
  }
  const TableRows walked = RowsOf(walkOnly);
  result.treeWalkRows = CountRows(walked);
  for (const auto& [table, rows] : walked) {
    const auto known = originalRows.find(table);
    for (const std::string& row : rows) {
      // A table the original doesn't have makes each of its rows foreign. That test comes first,
      // as there is no set to search in that case.
      if (known == originalRows.end() || known->second.count(row) == 0)
        ++result.walkForeignRows;
    }
  }

  // The repair as the run calls it, on a copy under a listed name.
  const fs::path destination = work / "Data.mdb";
  // The repair works in place, so it gets a copy and the damaged file remains for comparison.
  fs::copy_file(damaged, destination);
  const fs::path recovery = work / "Data.REC";
  bool repaired = true;
  try {
    platform::RepairReport report;
    // What Run returns is let go at once, before the files are opened again for the comparison.
    platform::DatabaseRepair::Run(destination, "Q:\\Data.mdb", report).reset();
  } catch (const platform::Error& error) {
    repaired = false;
    // An unrecognized format is the one accepted refusal, and then the file must still match the
    // damaged one byte for byte. Other errors are reported as problems.
    if (error.Number() != platform::err::kUnrecognizedFormat)
      result.problems.push_back("the repair failed: " + error.Description());
    else if (ReadBytes(destination) != ReadBytes(damaged))
      result.problems.push_back("a file the repair refused was changed");
  }
  // After a refusal no tables are read, so the empty set makes each original row in the recovery
  // database count as found there alone.
  if (!repaired)
    return CompareRecovery(result, original, recovery, {});

  if (!Passes(destination, "integrity_check"))
    result.problems.push_back("the salvaged file fails integrity_check");
  const TableRows salvaged = RowsOf(destination);
  std::set<std::string> present;  // "table|row" of every row in its table
  for (const auto& [table, rows] : salvaged) {
    const auto known = originalRows.find(table);
    for (const std::string& row : rows) {
      if (known == originalRows.end() || known->second.count(row) == 0) {
        ++result.foreignRows;
        if (result.problems.size() < 20)
          result.problems.push_back("not in the original: " + table + " " + row.substr(0, 80));
        continue;
      }
      ++result.inTables;
    }
  }

  // With 90 original rows in their tables and 12 in the recovery database, 4 of them in both, the
  // result is 90 in tables and 8 in the recovery database.
  return CompareRecovery(result, original, recovery, salvaged);
}

}  // namespace quorrel::test
