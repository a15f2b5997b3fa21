#include "platform/engine/TableWalk.h"

#include <sqlite3.h>

#include <algorithm>
#include <limits>
#include <optional>

#include "platform/core/Error.h"
#include "platform/engine/RawFileReader.h"
#include "platform/engine/SqlIdentifier.h"
#include "platform/engine/SqliteConnection.h"
#include "platform/engine/SqliteError.h"
#include "platform/engine/SqliteStatement.h"

namespace platform {
namespace {

constexpr std::int64_t kMinRowid = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMaxRowid = std::numeric_limits<std::int64_t>::max();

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
int StepOnce(SqliteStatement& statement) {
  return statement.TryStep();
}

// The walk's allowance of work, set from the size of the file before it starts.
struct Budget {
  std::int64_t seeks = 0;  // seeks left, for probing past damaged ranges
  std::int64_t steps = 0;  // rows left to step through, handed on or dropped
};

// Seeks of one damaged range at most: 64 doubling probes cover every gap of 64-bit rowids,
// and the bisection of the last gap takes at most 63 more.
constexpr std::int64_t kSeeksPerRange = 127;
// More rows dropped one after the other than a page can hold cells (a 64 KiB page holds at
// most 32,768 two-byte cell pointers) means the cursor goes round damaged pages again.
constexpr std::int64_t kStaleRun = 32768;

// Seeks the walk's statement to rows from `start` on: whether the first step reads without
// an error and gives the end of the table or a row above `floor` (the last rowid handed on,
// if any). A row at or below it is a tree that leads back to what was read already.
bool Readable(SqliteStatement& statement, std::int64_t start,
              const std::optional<std::int64_t>& floor) {
  statement.Reset();
  statement.BindInt64(1, start);
  const int rc = StepOnce(statement);
  if (rc == SQLITE_DONE)
    return true;
  if (rc == SQLITE_ROW)
    return !floor || sqlite3_column_int64(statement.Handle(), 0) > *floor;
  if (!IsDamage(rc))
    ThrowStepError(statement.Handle(), rc);
  return false;
}

// The first start past `failing` (a start whose first step fails) from which the table can be
// read again, or nullopt when nothing after it can be or the seeks of `budget` run out.
std::optional<std::int64_t> NextReadableStart(SqliteStatement& statement, std::int64_t failing,
                                              const std::optional<std::int64_t>& floor,
                                              Budget& budget) {
  std::int64_t bad = failing;
  std::int64_t good = 0;
  for (std::int64_t step = 1;; step = step > kMaxRowid / 2 ? kMaxRowid : step * 2) {
    if (bad == kMaxRowid || budget.seeks-- <= 0)
      return std::nullopt;
    const std::int64_t probe = bad > kMaxRowid - step ? kMaxRowid : bad + step;
    if (Readable(statement, probe, floor)) {
      good = probe;
      break;
    }
    bad = probe;
  }
  while (good - bad > 1) {
    if (budget.seeks-- <= 0)
      return std::nullopt;
    const std::int64_t middle = bad + (good - bad) / 2;
    if (Readable(statement, middle, floor)) {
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

std::int64_t TableWalk::CellBound() const {
  // Every cell of a page has a two-byte pointer in the page, so a file holds fewer cells than
  // half its bytes; the pages past the end that a truncated file's header names read as
  // zeros and hold none.
  return RawFileReader(source_).Size() / 2 + 1;
}

// Progress: `floor` is the highest rowid handed on so far. A row is handed on only when its
// rowid is above `floor`, which then becomes that rowid: the rowids handed on strictly
// increase, and no row is handed on twice however the damaged tree leads the cursor. A pass
// reads from `start` until the end of the table or a failure; the next pass starts strictly
// above both that start and `floor` (NextReadableStart from the failing start), so the
// starts strictly increase and each damaged range is skipped once.
//
// Bound: a pass starts only where the first step gives the end or a row above `floor`, so
// every pass but the last hands on at least one row, and there are at most H + 1 passes for
// H rows handed on. Each damaged range costs at most 127 seeks, and the walk has at most
// 127 * (P + 16) seeks in all for a file of P pages; it steps through at most 2 C rows in
// all, C = CellBound(), dropped ones included, and ends a pass after 32,768 dropped rows in a
// row. Each seek or step reads at most as many pages as SQLite lets a cursor go deep (20).
// The work is therefore linear in the size of the file; what was not read when an allowance
// ran out counts as one more unreadable range.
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
  const std::int64_t cells = CellBound();
  std::int64_t pageSize = 0;
  {
    SqliteStatement size(source_, "PRAGMA page_size");
    pageSize = size.Step() ? size.ColumnInt64(0) : 512;
  }
  Budget budget{kSeeksPerRange * (cells * 2 / std::max<std::int64_t>(pageSize, 512) + 16),
                2 * cells};
  std::optional<std::int64_t> floor;
  std::int64_t start = kMinRowid;
  for (;;) {
    statement.Reset();
    statement.BindInt64(1, start);
    std::int64_t stale = 0;
    bool ledBack = false;
    int rc = SQLITE_OK;
    while ((rc = StepOnce(statement)) == SQLITE_ROW) {
      if (budget.steps-- <= 0 || ++stale > kStaleRun)
        break;
      const std::int64_t rowid = sqlite3_column_int64(statement.Handle(), 0);
      if (floor && rowid <= *floor) {
        ledBack = true;
        continue;
      }
      stale = 0;
      floor = rowid;
      row(statement.Handle());
      ++outcome.rowsRead;
    }
    // A pass that the tree led back to rows already read did not read the pages it should
    // have led to instead: a damaged range, even when the pass ends without an error.
    if (rc == SQLITE_DONE) {
      if (ledBack)
        ++outcome.unreadableRanges;
      return outcome;
    }
    if (rc != SQLITE_ROW && !IsDamage(rc))
      ThrowStepError(statement.Handle(), rc);
    ++outcome.unreadableRanges;
    if (budget.steps < 0 || (floor && *floor == kMaxRowid))
      return outcome;
    // The read failed (or went round in circles) after the last row it handed on, or at
    // `start` itself.
    const std::int64_t failing = floor && *floor >= start ? *floor + 1 : start;
    const std::optional<std::int64_t> next = NextReadableStart(statement, failing, floor, budget);
    if (!next)
      return outcome;
    start = *next;
  }
}

TableWalk::Outcome TableWalk::WalkInOrder(const std::function<void(sqlite3_stmt*)>& row) {
  const std::string select = "SELECT " + ColumnList(columns_) + " FROM " + QuoteIdentifier(table_);
  // Either direction hands on at most as many rows as the file can hold cells: a damaged
  // tree that leads the cursor round the same pages again ends there, as damage.
  const std::int64_t cells = CellBound();
  Outcome outcome;
  {
    std::optional<SqliteStatement> forward = PrepareUnlessDamaged(source_, select);
    if (!forward) {
      outcome.unreadableRanges = 1;
      return outcome;
    }
    int rc = SQLITE_OK;
    std::int64_t left = cells;
    while ((rc = StepOnce(*forward)) == SQLITE_ROW && left-- > 0) {
      row(forward->Handle());
      ++outcome.rowsRead;
    }
    if (rc == SQLITE_DONE)
      return outcome;
    if (rc != SQLITE_ROW && !IsDamage(rc))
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
  std::int64_t left = cells;
  while ((rc = StepOnce(*backward)) == SQLITE_ROW && left-- > 0) {
    row(backward->Handle());
    ++outcome.rowsRead;
  }
  if (rc != SQLITE_DONE && rc != SQLITE_ROW && !IsDamage(rc))
    ThrowStepError(backward->Handle(), rc);
  return outcome;
}

}  // namespace platform
