#include "platform/engine/TableWalk.h"

#include <sqlite3.h>

#include <limits>
#include <optional>

#include "platform/core/Error.h"
#include "platform/engine/SqlIdentifier.h"
#include "platform/engine/SqliteConnection.h"
#include "platform/engine/SqliteError.h"
#include "platform/engine/SqliteStatement.h"

namespace platform {
namespace {

constexpr std::int64_t kMinRowid = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMaxRowid = std::numeric_limits<std::int64_t>::max();

// Whether a failed step is a sign of damage, after which the walk skips ahead; anything else
// (out of memory, interrupted, locked) is no property of the file and ends the salvage.
bool IsDamage(int resultCode) {
  switch (resultCode & 0xff) {
    case SQLITE_NOMEM:
    case SQLITE_INTERRUPT:
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_ABORT:
      return false;
    default:
      return true;
  }
}

void ThrowStepError(sqlite3_stmt* statement, int rc) {
  sqlite3* db = sqlite3_db_handle(statement);
  ThrowSqliteError(rc, sqlite3_errmsg(db));
}

std::string ColumnList(const std::vector<std::string>& columns) {
  std::string list;
  for (const auto& column : columns) {
    if (!list.empty())
      list += ", ";
    list += QuoteIdentifier(column);
  }
  return list;
}

// The statement for `sql`, or nullopt when it cannot be prepared because of the damage (a
// table whose schema entry could not be read is "no such table" here).
std::optional<SqliteStatement> PrepareUnlessDamaged(const SqliteConnection& source,
                                                    const std::string& sql) {
  try {
    return SqliteStatement(source, sql);
  } catch (const Error&) {
    if (IsDamage(sqlite3_extended_errcode(source.Handle())))
      return std::nullopt;
    throw;
  }
}

// Steps `statement` once: SQLITE_ROW, SQLITE_DONE, or the error code.
int StepOnce(const SqliteStatement& statement) {
  return sqlite3_step(statement.Handle());
}

// Seeks the walk's statement to rows from `start` on: whether the first step reads without
// an error (a row, or the end of the table).
bool Readable(SqliteStatement& statement, std::int64_t start) {
  statement.Reset();
  statement.BindInt64(1, start);
  const int rc = StepOnce(statement);
  if (rc == SQLITE_ROW || rc == SQLITE_DONE)
    return true;
  if (!IsDamage(rc))
    ThrowStepError(statement.Handle(), rc);
  return false;
}

// The first start past `failing` (a start whose first step fails) from which the table can be
// read again, or nullopt when nothing after it can be.
std::optional<std::int64_t> NextReadableStart(SqliteStatement& statement, std::int64_t failing) {
  std::int64_t bad = failing;
  std::int64_t good = 0;
  for (std::int64_t step = 1;; step = step > kMaxRowid / 2 ? kMaxRowid : step * 2) {
    if (bad == kMaxRowid)
      return std::nullopt;
    const std::int64_t probe = bad > kMaxRowid - step ? kMaxRowid : bad + step;
    if (Readable(statement, probe)) {
      good = probe;
      break;
    }
    bad = probe;
  }
  while (good - bad > 1) {
    const std::int64_t middle = bad + (good - bad) / 2;
    if (Readable(statement, middle)) {
      good = middle;
    } else {
      bad = middle;
    }
  }
  return good;
}

}  // namespace

TableWalk::TableWalk(const SqliteConnection& source, std::string table,
                     std::vector<std::string> columns, std::string rowidName,
                     std::vector<std::string> keyColumns)
    : source_(source),
      table_(std::move(table)),
      columns_(std::move(columns)),
      rowidName_(std::move(rowidName)),
      keyColumns_(std::move(keyColumns)) {}

TableWalk::Outcome TableWalk::Run(const std::function<void(sqlite3_stmt*)>& row) {
  return rowidName_.empty() ? WalkInOrder(row) : WalkByRowid(row);
}

TableWalk::Outcome TableWalk::WalkByRowid(const std::function<void(sqlite3_stmt*)>& row) {
  const std::string key = rowidName_;
  std::string sql = "SELECT " + key;
  if (!columns_.empty())
    sql += ", " + ColumnList(columns_);
  sql += " FROM " + QuoteIdentifier(table_) + " WHERE " + key + " >= ?1 ORDER BY " + key;
  Outcome outcome;
  std::optional<SqliteStatement> prepared = PrepareUnlessDamaged(source_, sql);
  if (!prepared) {
    outcome.unreadableRanges = 1;
    return outcome;
  }
  SqliteStatement& statement = *prepared;
  std::int64_t start = kMinRowid;
  for (;;) {
    statement.Reset();
    statement.BindInt64(1, start);
    std::optional<std::int64_t> last;
    int rc = SQLITE_OK;
    while ((rc = StepOnce(statement)) == SQLITE_ROW) {
      last = sqlite3_column_int64(statement.Handle(), 0);
      row(statement.Handle());
      ++outcome.rowsRead;
    }
    if (rc == SQLITE_DONE)
      return outcome;
    if (!IsDamage(rc))
      ThrowStepError(statement.Handle(), rc);
    ++outcome.unreadableRanges;
    // The read failed after the last row it gave, or at `start` itself.
    if (last && *last == kMaxRowid)
      return outcome;
    const std::int64_t failing = last ? *last + 1 : start;
    const std::optional<std::int64_t> next = NextReadableStart(statement, failing);
    if (!next)
      return outcome;
    start = *next;
  }
}

TableWalk::Outcome TableWalk::WalkInOrder(const std::function<void(sqlite3_stmt*)>& row) {
  const std::string select = "SELECT " + ColumnList(columns_) + " FROM " + QuoteIdentifier(table_);
  Outcome outcome;
  {
    std::optional<SqliteStatement> forward = PrepareUnlessDamaged(source_, select);
    if (!forward) {
      outcome.unreadableRanges = 1;
      return outcome;
    }
    int rc = SQLITE_OK;
    while ((rc = StepOnce(*forward)) == SQLITE_ROW) {
      row(forward->Handle());
      ++outcome.rowsRead;
    }
    if (rc == SQLITE_DONE)
      return outcome;
    if (!IsDamage(rc))
      ThrowStepError(forward->Handle(), rc);
    ++outcome.unreadableRanges;
  }
  if (keyColumns_.empty())
    return outcome;
  std::string order;
  for (const auto& column : keyColumns_) {
    if (!order.empty())
      order += ", ";
    order += QuoteIdentifier(column) + " DESC";
  }
  std::optional<SqliteStatement> backward =
      PrepareUnlessDamaged(source_, select + " ORDER BY " + order);
  if (!backward)
    return outcome;
  int rc = SQLITE_OK;
  while ((rc = StepOnce(*backward)) == SQLITE_ROW) {
    row(backward->Handle());
    ++outcome.rowsRead;
  }
  if (rc != SQLITE_DONE && !IsDamage(rc))
    ThrowStepError(backward->Handle(), rc);
  return outcome;
}

}  // namespace platform
