#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/engine/Recordset.h"
#include "platform/engine/RecordsetType.h"

namespace platform {

class SqliteConnection;

// A connection to a database file, shared and writable. Copies share the connection; it is
// released with the last copy and with the last Recordset opened through it, whichever goes
// last, so that a caller may drop the Database while its cursors live on.
class Database {
 public:
  Database() = default;  // no connection: every use raises 91
  explicit Database(std::shared_ptr<SqliteConnection> connection, std::string path);

  // Opens a cursor on a table or query, named as stored (matched without regard to case;
  // the name reaches SQL only as a quoted identifier). Type omitted: Table for a table,
  // Dynaset for a query. 3078 when no such table or query exists, 3219 for a query opened
  // as a table. A query has no keys to read its rows by, so a dynaset over one (or over a
  // table without rowids) is a read-only copy taken at opening, like a snapshot.
  Recordset OpenRecordset(std::string_view name,
                          std::optional<RecordsetType> type = std::nullopt) const;

  // Puts the file in write-ahead-log mode, a setting the file keeps, and this connection in
  // synchronous FULL: readers and the one writer then never wait for each other, and a
  // commit is durable after one sync of the log. Answers whether the file is in WAL mode
  // afterwards; false, with nothing changed, when it cannot be switched now (switching needs
  // a moment in which no other connection reads the file) or the file system cannot hold
  // the log's index. A file already in WAL mode costs one pragma. 91 without a connection.
  bool UseWriteAheadLog() const;

  // The drive path this connection was opened with.
  const std::string& Name() const { return path_; }

 private:
  std::shared_ptr<SqliteConnection> connection_;
  std::string path_;
};

}  // namespace platform
