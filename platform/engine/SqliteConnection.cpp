#include "platform/engine/SqliteConnection.h"

#include <sqlite3.h>

#include <string>
#include <utility>

#include "platform/engine/SqliteError.h"

namespace platform {
namespace {

constexpr int kBusyTimeoutMs = 2000;

void Configure(sqlite3* db) {
  // A file that a user names is untrusted input: no schema-defined functions run with
  // privileges, no extensions load, nothing is mapped into memory, and corrupt cells are
  // caught before they are used.
  sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  sqlite3_exec(db, "PRAGMA mmap_size=0; PRAGMA cell_size_check=ON;", nullptr, nullptr, nullptr);
}

}  // namespace

SqliteConnection::SqliteConnection(const std::filesystem::path& file, Mode mode) : file_(file) {
  int flags = SQLITE_OPEN_NOMUTEX;
  switch (mode) {
    case Mode::ReadWrite:
      flags |= SQLITE_OPEN_READWRITE;
      break;
    case Mode::ReadOnly:
      flags |= SQLITE_OPEN_READONLY;
      break;
    case Mode::Create:
      flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
      break;
  }
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(file.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    const int extended = db ? sqlite3_extended_errcode(db) : rc;
    sqlite3_close_v2(db);
    ThrowSqliteError(extended, message);
  }
  sqlite3_extended_result_codes(db, 1);
  Configure(db);
  db_ = db;
}

SqliteConnection::SqliteConnection(SqliteConnection&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), file_(std::move(other.file_)) {}

SqliteConnection& SqliteConnection::operator=(SqliteConnection&& other) noexcept {
  if (this != &other) {
    Close();
    db_ = std::exchange(other.db_, nullptr);
    file_ = std::move(other.file_);
  }
  return *this;
}

SqliteConnection::~SqliteConnection() {
  Close();
}

void SqliteConnection::Close() noexcept {
  if (db_)
    sqlite3_close_v2(std::exchange(db_, nullptr));
}

void SqliteConnection::Execute(std::string_view sql) {
  const std::string text(sql);
  char* message = nullptr;
  const int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &message);
  if (rc != SQLITE_OK) {
    std::string copy = message ? message : sqlite3_errstr(rc);
    sqlite3_free(message);
    ThrowSqliteError(sqlite3_extended_errcode(db_), copy);
  }
}

int SqliteConnection::TryExecute(std::string_view sql) noexcept {
  try {
    const std::string text(sql);
    const int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, nullptr);
    return rc == SQLITE_OK ? rc : sqlite3_extended_errcode(db_);
  } catch (...) {
    return SQLITE_NOMEM;
  }
}

std::string SqliteConnection::LastMessage() const {
  return db_ ? sqlite3_errmsg(db_) : "";
}

}  // namespace platform
