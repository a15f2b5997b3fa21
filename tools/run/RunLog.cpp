/*
 * Queries the log table through read-only connections that last for one call. A caller takes
 * LastRowId() as a mark before some work and later passes it to RowsAfter() to get the rows added
 * since. Only the path is kept between calls.
 */
#include "tools/run/RunLog.h"

#include "data/ControlDatabase.h"
#include "platform/engine/SqliteConnection.h"
#include "platform/engine/SqliteStatement.h"
#include "platform/files/FileServices.h"

namespace quorrel {
namespace {

platform::SqliteConnection OpenForReading(const std::string& controlDatabase) {
  return platform::SqliteConnection(platform::Files().HostPath(controlDatabase),
                                    platform::SqliteConnection::Mode::ReadOnly);
}

}  // namespace

RunLog::RunLog(const std::string& controlDatabase) : controlDatabase_(controlDatabase) {}

std::int64_t RunLog::LastRowId() const {
  const platform::SqliteConnection db = OpenForReading(controlDatabase_);
  // max() over an empty table is NULL, which coalesce turns into 0.
  platform::SqliteStatement last(db, "SELECT coalesce(max(rowid), 0) FROM tblLog");
  return last.Step() ? last.ColumnInt64(0) : 0;
}

std::vector<RunLog::Row> RunLog::RowsAfter(std::int64_t rowid) const {
  const platform::SqliteConnection db = OpenForReading(controlDatabase_);
  // The comparison is strict: a mark of 40 leaves row 40 out.
  platform::SqliteStatement select(
      db, "SELECT rowid, FileName, Action, Outcome FROM tblLog WHERE rowid > ?1 ORDER BY rowid");
  select.BindInt64(1, rowid);
  std::vector<Row> rows;
  while (select.Step()) {
    rows.push_back(
        {select.ColumnInt64(0), select.ColumnText(1), select.ColumnText(2), select.ColumnText(3)});
  }
  return rows;
}

}  // namespace quorrel
