/*
 * Writes rows that have no sure home into a side database, created when the first acceptable row
 * arrives. Add and AddUnverified each check the width, call Open if there is no connection yet,
 * get a fitting insert statement from Widen, then bind and step it. All rows go into the one
 * transaction that Open begins and Finish commits, so Finish must follow the last row.
 */
#include "platform/engine/page/RecoveryDatabase.h"

#include <sqlite3.h>

#include <algorithm>
#include <string>

#include "platform/core/Error.h"
#include "platform/core/ErrorNumber.h"
#include "platform/engine/NewDatabaseFile.h"
#include "platform/engine/SqliteConnection.h"
#include "platform/engine/SqliteError.h"
#include "platform/engine/SqliteStatement.h"
#include "platform/engine/page/RecordBinding.h"

namespace platform::page {
namespace {

// The columns of lost_and_found that come before c1; must agree with `lost_.fixedColumns` and the
// CREATE TABLE in Open.
constexpr int kFixedColumns = 5;
// Tries of "<path>-N" before giving up on a free name.
constexpr int kMaxNameTries = 100;
// SQLite's default limit on the columns of a table.
constexpr std::size_t kMaxTableColumns = 2000;

}  // namespace

RecoveryDatabase::RecoveryDatabase(std::filesystem::path path, std::uint32_t encoding)
    : path_(std::move(path)), encoding_(encoding) {}

// Defined here because the unique_ptr members need the complete connection and statement types,
// which the header only declares.
RecoveryDatabase::~RecoveryDatabase() = default;
RecoveryDatabase::RecoveryDatabase(RecoveryDatabase&&) noexcept = default;

std::filesystem::path RecoveryDatabase::PathBeside(const std::filesystem::path& listed) {
  std::string name = listed.filename().string();
  // A name of three characters or fewer is kept whole: "abc" gives "abc.REC".
  name = name.size() > 3 ? name.substr(0, name.size() - 3) : name + ".";
  return listed.parent_path() / (name + "REC");
}

void RecoveryDatabase::Open() {
  // Exclusive creation: an existing file of that name (a recovery database of an earlier
  // run, or anything else) is never written.
  for (int attempt = 1;; ++attempt) {
    std::filesystem::path candidate = path_;
    if (attempt > 1)
      candidate += "-" + std::to_string(attempt);
    try {
      NewDatabaseFile file = NewDatabaseFile::Create(candidate, candidate.string());
      file.Close();
      file.Keep();
      created_ = candidate;
      break;
    } catch (const Error& error) {
      // Only a taken name leads to another try; other errors, and a taken name on the 100th try,
      // go to the caller.
      if (error.Number() != err::kDatabaseExists || attempt >= kMaxNameTries)
        throw;
    }
  }
  connection_ = std::make_unique<SqliteConnection>(created_, SqliteConnection::Mode::ReadWrite);
  connection_->Execute(
      "CREATE TABLE lost_and_found (page INTEGER, tree TEXT, top INTEGER, rowid INTEGER, "
      "columns INTEGER);"
      "CREATE TABLE unverified_rows (tbl TEXT, rowid INTEGER, columns INTEGER)");
  // Begun after the tables are made, so the transaction covers the rows and any columns added for
  // them.
  connection_->Execute("BEGIN");
}

// Returns the table's insert statement, ready for binding, with room for `columns` values. At
// width 2, a request for 4 adds c3 and c4, and for `lost_` prepares 5 + 4 = 9 parameters; rows
// already there read NULL in the new columns. The handle holds only until the table is next
// widened.
sqlite3_stmt* RecoveryDatabase::Widen(Table& table, std::size_t columns) {
  if (!table.insert || columns > table.width) {
    table.insert.reset();
    for (std::size_t c = table.width + 1; c <= columns; ++c) {
      connection_->Execute("ALTER TABLE " + std::string(table.name) + " ADD COLUMN c" +
                           std::to_string(c));
    }
    table.width = std::max(table.width, columns);
    std::string sql = "INSERT INTO " + std::string(table.name) + " VALUES (";
    // VALUES without a column list needs one parameter for each column, so the statement is
    // rebuilt whenever the width grows.
    for (std::size_t c = 1; c <= table.width + static_cast<std::size_t>(table.fixedColumns); ++c)
      sql += (c > 1 ? ", ?" : "?") + std::to_string(c);
    sql += ")";
    table.insert = std::make_unique<SqliteStatement>(*connection_, sql);
  }
  table.insert->Reset();
  // A reset keeps the old bindings; without clearing them, a narrower row would take over the last
  // values of the row before it.
  sqlite3_clear_bindings(table.insert->Handle());
  return table.insert->Handle();
}

bool RecoveryDatabase::Add(const FoundRecord& record) {
  // Tested before Open, so a record that is refused does not cause a file to be created.
  if (record.values.size() + kFixedColumns > kMaxTableColumns)
    return false;
  if (!connection_)
    Open();
  sqlite3_stmt* statement = Widen(lost_, record.values.size());
  sqlite3_bind_int64(statement, 1, record.page);
  sqlite3_bind_text(statement, 2, record.table ? "table" : "index", -1, SQLITE_STATIC);
  sqlite3_bind_int64(statement, 3, record.top);
  // An index leaf's record has no rowid; the cleared parameter leaves it NULL.
  if (record.table)
    sqlite3_bind_int64(statement, 4, record.rowid);
  // The count tells NULLs that the record held from columns it did not have.
  sqlite3_bind_int64(statement, 5, static_cast<std::int64_t>(record.values.size()));
  for (std::size_t i = 0; i < record.values.size(); ++i)
    BindRecordValue(statement, static_cast<int>(i) + 1 + kFixedColumns, record.values[i],
                    encoding_);
  if (sqlite3_step(statement) != SQLITE_DONE)
    ThrowSqliteError(sqlite3_extended_errcode(connection_->Handle()), connection_->LastMessage());
  ++rows_;
  return true;
}

bool RecoveryDatabase::AddUnverified(const std::string& table, sqlite3_stmt* row) {
  // `row` must stand on a result row; its first column is the rowid and is not counted as a value.
  const int values = sqlite3_column_count(row) - 1;
  if (values < 0 || static_cast<std::size_t>(values) + 3 > kMaxTableColumns)
    return false;
  if (!connection_)
    Open();
  sqlite3_stmt* statement = Widen(unverified_, static_cast<std::size_t>(values));
  sqlite3_bind_text(statement, 1, table.data(), static_cast<int>(table.size()), SQLITE_TRANSIENT);
  sqlite3_bind_value(statement, 2, sqlite3_column_value(row, 0));
  sqlite3_bind_int(statement, 3, values);
  // Value i is column 1 + i of `row` and goes to parameter 4 + i, after the three fixed ones.
  for (int i = 0; i < values; ++i)
    sqlite3_bind_value(statement, 4 + i, sqlite3_column_value(row, 1 + i));
  if (sqlite3_step(statement) != SQLITE_DONE)
    ThrowSqliteError(sqlite3_extended_errcode(connection_->Handle()), connection_->LastMessage());
  ++unverifiedRows_;
  return true;
}

void RecoveryDatabase::Finish() {
  if (!connection_)
    return;
  // The statements belong to the connection and must be gone before it is closed.
  lost_.insert.reset();
  unverified_.insert.reset();
  connection_->Execute("COMMIT");
  connection_.reset();
}

}  // namespace platform::page
