#include "platform/engine/TolerantSchema.h"

#include <sqlite3.h>

#include <string>

#include "platform/engine/SqliteConnection.h"
#include "platform/engine/SqliteError.h"

namespace platform {

TolerantSchema::TolerantSchema(SqliteConnection& connection, Writes writes)
    : connection_(connection), queryOnly_(writes == Writes::Refused) {
  sqlite3* db = connection_.Handle();
  sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, -1, &defensive_);
  // When writes are refused, that holds before defensive mode goes off.
  if (queryOnly_)
    connection_.Execute("PRAGMA query_only=ON");
  sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 0, nullptr);
  if (sqlite3_exec(db, "PRAGMA writable_schema=ON", nullptr, nullptr, nullptr) != SQLITE_OK) {
    const int code = sqlite3_extended_errcode(db);
    const std::string message = sqlite3_errmsg(db);
    Restore();
    ThrowSqliteError(code, message);
  }
}

TolerantSchema::~TolerantSchema() {
  Restore();
}

void TolerantSchema::Restore() noexcept {
  // Each step on its own, in this order: a failure leaves the connection stricter, never
  // looser. RESET also drops the schema read tolerantly, so that the next statement reads it
  // again strictly: a damaged entry that tolerance let by would otherwise stay accepted for
  // the life of the connection (and a check on it pass a file no fresh connection can open).
  sqlite3* db = connection_.Handle();
  sqlite3_exec(db, "PRAGMA writable_schema=RESET", nullptr, nullptr, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, defensive_, nullptr);
  if (queryOnly_)
    sqlite3_exec(db, "PRAGMA query_only=OFF", nullptr, nullptr, nullptr);
}

}  // namespace platform
