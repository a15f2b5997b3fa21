#include "platform/engine/MaintenanceLock.h"

#include <sqlite3.h>

#include <string>
#include <utility>

#include "platform/core/Error.h"
#include "platform/core/ErrorNumber.h"
#include "platform/engine/SqliteError.h"

namespace platform {
namespace {

// How long the release waits for another connection when it gives a file its WAL mode back.
constexpr int kRestoreBusyTimeoutMs = 100;

// Puts `file` back into WAL mode, on a connection of its own opened by the file's present
// name (the lock's connection may know it by an earlier one). Best effort: when another
// connection has got to the file meanwhile, it stays in rollback mode, which any reader
// understands. Closing the last connection in WAL mode checkpoints and removes -wal and -shm.
void RestoreWalMode(const std::filesystem::path& file) noexcept {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) ==
      SQLITE_OK) {
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_busy_timeout(db, kRestoreBusyTimeoutMs);
    sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
  }
  sqlite3_close_v2(db);
}

}  // namespace

MaintenanceLock::MaintenanceLock(SqliteConnection connection, std::filesystem::path file,
                                 FileIdentity identity, bool wasWal)
    : connection_(std::move(connection)),
      file_(std::move(file)),
      identity_(identity),
      wasWal_(wasWal) {}

MaintenanceLock::~MaintenanceLock() {
  const bool restore = connection_ && wasWal_ && Holds(file_);
  connection_.Close();
  if (restore)
    RestoreWalMode(file_);
}

void MaintenanceLock::TakeExclusive(std::string_view name) {
  // In exclusive locking mode the lock of the first write transaction stays after it ends; a
  // transaction that writes nothing creates no journal. No read transaction may stay open
  // here: VACUUM INTO runs only outside a transaction.
  sqlite3* db = connection_.Handle();
  const int rc = sqlite3_exec(db, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; COMMIT", nullptr,
                              nullptr, nullptr);
  if (rc == SQLITE_OK)
    return;
  const int code = sqlite3_extended_errcode(db);
  const std::string message = sqlite3_errmsg(db);
  if (!sqlite3_get_autocommit(db))
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  if ((code & 0xff) == SQLITE_BUSY || (code & 0xff) == SQLITE_LOCKED) {
    throw Error(err::kOpenedExclusively, "The database '" + std::string(name) +
                                             "' is in use by another program; it was not "
                                             "repaired.");
  }
  ThrowSqliteError(code, message);
}

bool MaintenanceLock::Holds(const std::filesystem::path& file) const {
  const std::optional<FileIdentity> now = FileIdentity::Of(file);
  return now && *now == identity_;
}

void MaintenanceLock::Abandon() noexcept {
  connection_.Close();
  wasWal_ = false;
}

}  // namespace platform
