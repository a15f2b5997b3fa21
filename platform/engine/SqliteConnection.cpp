/*
 * Opens, configures and closes one SQLite handle and runs SQL on it. The file constructor and
 * InMemory both go through Open, which stores the handle only once it is configured and has its
 * statement cache, so a failed open leaves nothing to close. A move hands over handle, cache, path
 * and URI flag together and leaves the source closed. Close can be repeated, which the destructor
 * and move assignment rely on.
 */
#include "platform/engine/SqliteConnection.h"

#include <sqlite3.h>

#include <string>
#include <utility>

#include "platform/engine/SqliteError.h"
#include "platform/engine/SqliteUri.h"
#include "platform/engine/StatementCache.h"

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
  std::string query;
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
    case Mode::ReadOnlyUnlocked:
      flags |= SQLITE_OPEN_READONLY;
      // SQLite has no open flag for nolock; it can only be asked for in the URI.
      query = "mode=ro&nolock=1";
      break;
  }
  // SQLite's own names for a database of no file stay what they are.
  const std::string& plain = file.native();
  if (plain.empty() || plain == ":memory:") {
    Open(plain, flags);
  } else {
    Open(SqliteUri(file, query), flags | SQLITE_OPEN_URI);
    acceptsUris_ = true;
  }
}

SqliteConnection SqliteConnection::InMemory(std::string_view name) {
  SqliteConnection connection;
  connection.Open(InMemoryUri(name), SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_READWRITE |
                                         SQLITE_OPEN_CREATE | SQLITE_OPEN_URI);
  connection.acceptsUris_ = true;
  return connection;
}

std::string SqliteConnection::InMemoryUri(std::string_view name) {
  // The slash matters: memdb shares a database between connections only when its name begins with
  // one.
  return "file:/" + std::string(name) + "?vfs=memdb";
}

void SqliteConnection::Open(const std::string& name, int flags) {
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(name.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    // A failed open usually still yields a handle, which owns the message and must be closed, so
    // text and code are copied out first. It is null when SQLite had no memory for it.
    std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    const int extended = db ? sqlite3_extended_errcode(db) : rc;
    sqlite3_close_v2(db);
    ThrowSqliteError(extended, message);
  }
  sqlite3_extended_result_codes(db, 1);
  Configure(db);
  // db_ does not hold the handle yet, so no destructor would close it if this allocation throws.
  try {
    statements_ = std::make_shared<StatementCache>();
  } catch (...) {
    sqlite3_close_v2(db);
    throw;
  }
  db_ = db;
}

SqliteConnection::SqliteConnection(SqliteConnection&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)),
      statements_(std::move(other.statements_)),
      file_(std::move(other.file_)),
      acceptsUris_(std::exchange(other.acceptsUris_, false)) {}

SqliteConnection& SqliteConnection::operator=(SqliteConnection&& other) noexcept {
  // Without this test a self-move would close the connection it is meant to keep.
  if (this != &other) {
    Close();
    db_ = std::exchange(other.db_, nullptr);
    statements_ = std::move(other.statements_);
    file_ = std::move(other.file_);
    acceptsUris_ = std::exchange(other.acceptsUris_, false);
  }
  return *this;
}

SqliteConnection::~SqliteConnection() {
  Close();
}

void SqliteConnection::Close() noexcept {
  // The idle statements first: a connection closes at once only when no statement of it is
  // left (sqlite3_close_v2 otherwise waits for the last one to be finalized).
  statements_.reset();
  if (db_)
    sqlite3_close_v2(std::exchange(db_, nullptr));
}

void SqliteConnection::Execute(std::string_view sql) {
  const std::string text(sql);
  char* message = nullptr;
  const int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &message);
  if (rc != SQLITE_OK) {
    // The message is copied and freed before the throw, which would otherwise leak it. Statements
    // ahead of the failing one have already run.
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
    // Only copying the text can throw here, for want of memory.
    return SQLITE_NOMEM;
  }
}

std::string SqliteConnection::LastMessage() const {
  // For a null handle SQLite itself would answer "out of memory".
  return db_ ? sqlite3_errmsg(db_) : "";
}

}  // namespace platform
