#include "platform/engine/Salvage.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Error.h"
#include "platform/core/ErrorNumber.h"
#include "platform/engine/RawFileReader.h"
#include "platform/engine/SchemaObject.h"
#include "platform/engine/SqlIdentifier.h"
#include "platform/engine/SqliteConnection.h"
#include "platform/engine/SqliteError.h"
#include "platform/engine/SqliteStatement.h"
#include "platform/engine/TableWalk.h"
#include "platform/engine/TolerantSchema.h"

namespace platform {
namespace {

// Whether `sql` begins with the given keywords, in any letter case, separated by white space.
bool BeginsWithWords(std::string_view sql, std::initializer_list<std::string_view> words) {
  std::size_t at = 0;
  for (const std::string_view word : words) {
    while (at < sql.size() && std::isspace(static_cast<unsigned char>(sql[at])))
      ++at;
    if (sql.size() - at < word.size() || !EqualsNoCase(sql.substr(at, word.size()), word)) {
      return false;
    }
    at += word.size();
    if (at < sql.size() && !std::isspace(static_cast<unsigned char>(sql[at])))
      return false;
  }
  return true;
}

struct SchemaEntry {
  std::string type;
  std::string name;
  std::string sql;
};

std::string ColumnText(sqlite3_stmt* statement, int column) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
  return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement, column)))
              : std::string();
}

std::vector<SchemaEntry> ReadSchema(const SqliteConnection& source, Salvage::Outcome& outcome) {
  std::vector<SchemaEntry> entries;
  TableWalk walk(source, "sqlite_schema", {"type", "name", "sql"}, "rowid", {});
  const TableWalk::Outcome read = walk.Run([&](sqlite3_stmt* row) {
    // An entry without a statement is an index SQLite makes for a constraint; it comes back
    // with its table.
    if (sqlite3_column_type(row, 3) == SQLITE_NULL)
      return;
    entries.push_back({ColumnText(row, 1), ColumnText(row, 2), ColumnText(row, 3)});
  });
  outcome.unreadableRanges += read.unreadableRanges;
  outcome.schemaEntries = static_cast<std::int64_t>(entries.size());
  return entries;
}

std::int64_t PragmaInteger(const SqliteConnection& connection, std::string_view pragma) {
  SqliteStatement statement(connection, "PRAGMA " + std::string(pragma));
  if (!statement.Step())
    ThrowSqliteError(SQLITE_CORRUPT, "no value for " + std::string(pragma));
  return statement.ColumnInt64(0);
}

// The new file's encoding pragma for the source's encoding, as one of SQLite's own names.
std::string_view EncodingName(const SqliteConnection& source) {
  SqliteStatement statement(source, "PRAGMA encoding");
  const std::string name = statement.Step() ? statement.ColumnText(0) : std::string();
  for (const std::string_view known : {"UTF-16le", "UTF-16be"}) {
    if (EqualsNoCase(name, known))
      return known;
  }
  return "UTF-8";
}

// The name of the table created last in `connection`, SQLite's own (sqlite_sequence, made
// with the first AUTOINCREMENT table) left out.
std::string NewestTable(const SqliteConnection& connection) {
  SqliteStatement statement(connection,
                            "SELECT name FROM sqlite_schema WHERE type = 'table' AND name NOT "
                            "LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY rowid DESC LIMIT 1");
  return statement.Step() ? statement.ColumnText(0) : std::string();
}

// Counts a schema entry of `type` that the new file refused.
void CountSkipped(Salvage::Outcome& outcome, std::string_view type) {
  ++outcome.objectsSkipped;
  if (type == "table") {
    ++outcome.tablesSkipped;
  } else if (type == "index") {
    ++outcome.indexesSkipped;
  } else if (type == "view") {
    ++outcome.viewsSkipped;
  } else {
    ++outcome.triggersSkipped;
  }
}

// While it lives, `connection` reads no string or blob longer than `bytes`: a damaged
// record can claim a length of up to a gigabyte, which its overflow chain, looping through
// the file, would fill. No value a file holds can be longer than the file.
class LengthLimit {
 public:
  LengthLimit(const SqliteConnection& connection, std::int64_t bytes)
      : db_(connection.Handle()),
        previous_(sqlite3_limit(db_, SQLITE_LIMIT_LENGTH,
                                static_cast<int>(std::clamp<std::int64_t>(
                                    bytes, 1 << 20, std::numeric_limits<int>::max())))) {}
  ~LengthLimit() { sqlite3_limit(db_, SQLITE_LIMIT_LENGTH, previous_); }
  LengthLimit(const LengthLimit&) = delete;
  LengthLimit& operator=(const LengthLimit&) = delete;

 private:
  sqlite3* db_;
  int previous_;
};

bool HasTable(const SqliteConnection& connection, const std::string& name) {
  SqliteStatement statement(connection,
                            "SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = ?1 "
                            "COLLATE NOCASE");
  statement.BindText(1, name);
  return statement.Step();
}

struct TableShape {
  std::vector<std::string> columns;  // stored, not generated
  std::vector<std::string> keyColumns;
  std::string rowidName;  // empty: no rowid the columns leave visible
};

// The shape of table `name` as the new file has it: the columns a row is copied through, and
// how the walk orders the rows.
TableShape ShapeOf(const SqliteConnection& destination, const std::string& name) {
  TableShape shape;
  std::vector<std::pair<std::int64_t, std::string>> key;
  SqliteStatement columns(destination, "SELECT name, pk, hidden FROM pragma_table_xinfo(?1)");
  columns.BindText(1, name);
  while (columns.Step()) {
    if (columns.ColumnInt64(2) != 0)
      continue;  // generated (or a virtual table's hidden)
    shape.columns.push_back(columns.ColumnText(0));
    if (columns.ColumnInt64(1) > 0)
      key.emplace_back(columns.ColumnInt64(1), columns.ColumnText(0));
  }
  std::sort(key.begin(), key.end());
  for (auto& [order, column] : key)
    shape.keyColumns.push_back(std::move(column));

  for (const std::string_view candidate : {"rowid", "_rowid_", "oid"}) {
    const bool taken =
        std::any_of(shape.columns.begin(), shape.columns.end(),
                    [&](const std::string& c) { return EqualsNoCase(c, candidate); });
    if (taken)
      continue;
    // A WITHOUT ROWID table has none: the name does not compile.
    int rc = SQLITE_OK;
    SqliteStatement::TryPrepare(
        destination,
        "SELECT " + std::string(candidate) + " FROM " + QuoteIdentifier(name) + " LIMIT 0", rc);
    if (rc == SQLITE_OK)
      shape.rowidName = std::string(candidate);
    break;
  }
  return shape;
}

// Copies the rows of table `name` that can be read. `replace`: the new file made the table
// itself (a virtual table's shadow table) and may hold rows of its own under the same keys.
void CopyRows(const SqliteConnection& source, const SqliteConnection& destination,
              const std::string& name, bool replace, Salvage::Outcome& outcome) {
  const TableShape shape = ShapeOf(destination, name);
  if (shape.columns.empty())
    return;
  const bool withRowid = !shape.rowidName.empty();
  std::string insert = std::string(replace ? "INSERT OR REPLACE" : "INSERT OR IGNORE") + " INTO " +
                       QuoteIdentifier(name) + " (";
  std::string values;
  int parameters = 0;
  if (withRowid) {
    insert += shape.rowidName;
    values += "?1";
    parameters = 1;
  }
  for (const auto& column : shape.columns) {
    if (parameters > 0) {
      insert += ", ";
      values += ", ";
    }
    insert += QuoteIdentifier(column);
    values += "?" + std::to_string(++parameters);
  }
  insert += ") VALUES (" + values + ")";
  SqliteStatement write(destination, insert);

  TableWalk walk(source, name, shape.columns, shape.rowidName, shape.keyColumns);
  const TableWalk::Outcome read = walk.Run([&](sqlite3_stmt* row) {
    write.Reset();
    for (int i = 0; i < parameters; ++i) {
      sqlite3_bind_value(write.Handle(), i + 1, sqlite3_column_value(row, i));
    }
    const int rc = sqlite3_step(write.Handle());
    if (rc == SQLITE_DONE) {
      if (sqlite3_changes(destination.Handle()) > 0) {
        ++outcome.rowsCopied;
      } else {
        ++outcome.rowsRefused;
      }
      return;
    }
    switch (rc & 0xff) {
      case SQLITE_CONSTRAINT:
      case SQLITE_MISMATCH:
      case SQLITE_TOOBIG:
      case SQLITE_RANGE:
        ++outcome.rowsRefused;
        return;
      default:
        ThrowSqliteError(sqlite3_extended_errcode(destination.Handle()),
                         sqlite3_errmsg(destination.Handle()));
    }
  });
  outcome.unreadableRanges += read.unreadableRanges;
}

// AUTOINCREMENT counters: a counter never goes back, so the higher of the salvaged one and the
// one the copied rows gave is kept.
void CopyCounters(const SqliteConnection& source, const SqliteConnection& destination,
                  Salvage::Outcome& outcome) {
  if (!HasTable(destination, "sqlite_sequence"))
    return;
  SqliteStatement raise(destination,
                        "UPDATE sqlite_sequence SET seq = max(seq, ?2) WHERE name = ?1");
  SqliteStatement add(destination,
                      "INSERT INTO sqlite_sequence (name, seq) SELECT ?1, ?2 WHERE EXISTS "
                      "(SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = ?1)");
  TableWalk walk(source, "sqlite_sequence", {"name", "seq"}, "rowid", {});
  const TableWalk::Outcome read = walk.Run([&](sqlite3_stmt* row) {
    raise.Reset();
    sqlite3_bind_value(raise.Handle(), 1, sqlite3_column_value(row, 1));
    sqlite3_bind_value(raise.Handle(), 2, sqlite3_column_value(row, 2));
    raise.Step();
    if (sqlite3_changes(destination.Handle()) > 0)
      return;
    add.Reset();
    sqlite3_bind_value(add.Handle(), 1, sqlite3_column_value(row, 1));
    sqlite3_bind_value(add.Handle(), 2, sqlite3_column_value(row, 2));
    add.Step();
  });
  outcome.unreadableRanges += read.unreadableRanges;
}

}  // namespace

Salvage::Outcome Salvage::Run(SqliteConnection& source, const std::filesystem::path& destination) {
  TolerantSchema tolerant(source, TolerantSchema::Writes::Refused);
  const LengthLimit limit(source, RawFileReader(source).Size());
  Outcome outcome;
  const std::int64_t pageSize = PragmaInteger(source, "page_size");
  const std::int64_t autoVacuum = PragmaInteger(source, "auto_vacuum");
  const std::int64_t userVersion = PragmaInteger(source, "user_version");
  const std::int64_t applicationId = PragmaInteger(source, "application_id");
  const std::string_view encoding = EncodingName(source);
  const std::vector<SchemaEntry> schema = ReadSchema(source, outcome);

  SqliteConnection target(destination, SqliteConnection::Mode::ReadWrite);
  // The new file is this process's own, and the only SQL from the damaged file that runs on it
  // are CREATE statements that passed the authorizer. Defensive mode would refuse the two
  // things done here on purpose: writing a virtual table's shadow tables, and writing the bulk
  // without a journal (the file is removed if anything fails, and synced before it is used).
  sqlite3_db_config(target.Handle(), SQLITE_DBCONFIG_DEFENSIVE, 0, nullptr);
  target.Execute("PRAGMA page_size=" + std::to_string(pageSize) +
                 "; PRAGMA auto_vacuum=" + std::to_string(autoVacuum) + "; PRAGMA encoding='" +
                 std::string(encoding) + "'; PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF");
  target.Execute("BEGIN");

  // Virtual tables first: creating one makes its shadow tables, whose rows are then copied
  // like any table's.
  std::vector<std::pair<std::string, bool>> tables;  // name, made by a virtual table
  for (const bool virtualPass : {true, false}) {
    for (const SchemaEntry& entry : schema) {
      if (entry.type != "table" || IsInternalName(entry.name))
        continue;
      const bool isVirtual = BeginsWithWords(entry.sql, {"CREATE", "VIRTUAL"});
      if (isVirtual != virtualPass)
        continue;
      if (isVirtual) {
        if (!CreateSchemaObject(target, entry.sql, VirtualTables::kCreate))
          CountSkipped(outcome, entry.type);
      } else if (HasTable(target, entry.name)) {
        tables.emplace_back(entry.name, true);
      } else if (CreateSchemaObject(target, entry.sql, VirtualTables::kCreate)) {
        // The table is called what its statement calls it, in the new file as in the source
        // (SQLite builds its schema from the statements): a damaged entry's name may differ.
        tables.emplace_back(NewestTable(target), false);
      } else {
        CountSkipped(outcome, entry.type);
      }
    }
  }
  for (const auto& [name, shadow] : tables)
    CopyRows(source, target, name, shadow, outcome);
  const bool hasCounters = std::any_of(schema.begin(), schema.end(), [](const SchemaEntry& e) {
    return e.type == "table" && EqualsNoCase(e.name, "sqlite_sequence");
  });
  if (hasCounters)
    CopyCounters(source, target, outcome);

  // Indexes are rebuilt from the copied rows; views and triggers come last, so that no
  // trigger fired while the rows went in.
  for (const std::string_view type : {"index", "view", "trigger"}) {
    for (const SchemaEntry& entry : schema) {
      if (entry.type != type || IsInternalName(entry.name))
        continue;
      if (!CreateSchemaObject(target, entry.sql, VirtualTables::kCreate))
        CountSkipped(outcome, entry.type);
    }
  }
  target.Execute(
      "PRAGMA user_version=" + std::to_string(static_cast<std::int32_t>(userVersion)) +
      "; PRAGMA application_id=" + std::to_string(static_cast<std::int32_t>(applicationId)));
  target.Execute("COMMIT");

  SqliteStatement check(target, "PRAGMA quick_check");
  if (!check.Step() || check.ColumnText(0) != "ok") {
    throw Error(err::kEngineFailure, "The salvaged copy of the database failed its check.");
  }
  return outcome;
}

}  // namespace platform
