#include "platform/engine/SqliteConnection.h"

#include <sqlite3.h>

#include <string>
#include <utility>

#include "platform/engine/SqliteError.h"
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

// `file` as an SQLite URI with the query `query`: the characters that would end the path or
// start an escape there are percent-encoded, and the empty authority keeps a path that begins
// with "//" a path.
std::string UriOf(const std::filesystem::path& file, std::string_view query) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string uri = "file://";
  for (const char c : file.string()) {
    if (c == '%' || c == '?' || c == '#') {
      const auto byte = static_cast<unsigned char>(c);
      uri += '%';
      uri += kHex[byte >> 4];
      uri += kHex[byte & 0xf];
    } else {
      uri += c;
    }
  }
  uri += '?';
  uri += query;
  return uri;
}

}  // namespace

SqliteConnection::SqliteConnection(const std::filesystem::path& file, Mode mode) : file_(file) {
  int flags = SQLITE_OPEN_NOMUTEX;
  std::string name = file.string();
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
      flags |= SQLITE_OPEN_READONLY | SQLITE_OPEN_URI;
      name = UriOf(file, "mode=ro&nolock=1");
      break;
  }
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(name.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    const int extended = db ? sqlite3_extended_errcode(db) : rc;
    sqlite3_close_v2(db);
    ThrowSqliteError(extended, message);
  }
  sqlite3_extended_result_codes(db, 1);
  Configure(db);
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
      file_(std::move(other.file_)) {}

SqliteConnection& SqliteConnection::operator=(SqliteConnection&& other) noexcept {
  if (this != &other) {
    Close();
    db_ = std::exchange(other.db_, nullptr);
    statements_ = std::move(other.statements_);
    file_ = std::move(other.file_);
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
