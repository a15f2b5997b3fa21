/*
 * Wraps the life of a prepared statement: prepare or take from the cache, bind, step, read
 * columns, then release. Preparing and stepping each come in a throwing form and a form that
 * returns the result code, for callers that must tell damage from other failures. Destruction and
 * move assignment both go through Release, which decides between the cache and finalizing. Column
 * reads need a current row, so they follow a step that reported one; names and count do not.
 */
#include "platform/engine/SqliteStatement.h"

#include <sqlite3.h>

#include <utility>

#include "platform/engine/SqliteConnection.h"
#include "platform/engine/SqliteError.h"
#include "platform/engine/StatementCache.h"

namespace platform {

SqliteStatement::SqliteStatement(const SqliteConnection& connection, std::string_view sql) {
  sqlite3_stmt* stmt = nullptr;
  // The length is passed explicitly, so the view needs no terminating null.
  const int rc = sqlite3_prepare_v2(connection.Handle(), sql.data(), static_cast<int>(sql.size()),
                                    &stmt, nullptr);
  if (rc != SQLITE_OK) {
    // On failure SQLite sets the statement pointer to null, so nothing has to be finalized before
    // the throw.
    ThrowSqliteError(sqlite3_extended_errcode(connection.Handle()), connection.LastMessage());
  }
  stmt_ = stmt;
}

SqliteStatement SqliteStatement::TryPrepare(const SqliteConnection& connection,
                                            std::string_view sql, int& result) noexcept {
  SqliteStatement statement;
  sqlite3_stmt* stmt = nullptr;
  const int rc = sqlite3_prepare_v2(connection.Handle(), sql.data(), static_cast<int>(sql.size()),
                                    &stmt, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(stmt);
    result = sqlite3_extended_errcode(connection.Handle());
    return statement;
  }
  result = SQLITE_OK;
  statement.stmt_ = stmt;
  return statement;
}

SqliteStatement SqliteStatement::Reusable(const SqliteConnection& connection,
                                          std::string_view sql) {
  const std::shared_ptr<StatementCache>& cache = connection.Statements();
  SqliteStatement statement;
  if (cache != nullptr)
    statement.stmt_ = cache->Take(sql);
  if (statement.stmt_ == nullptr)
    statement = SqliteStatement(connection, sql);
  // Set last, because the move assignment on a cache miss replaces cache_ with the empty one of
  // the new statement; set earlier, it would be lost and the statement never kept.
  statement.cache_ = cache;
  return statement;
}

SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : stmt_(std::exchange(other.stmt_, nullptr)), cache_(std::move(other.cache_)) {}

SqliteStatement& SqliteStatement::operator=(SqliteStatement&& other) noexcept {
  // Without this check a self-move would release the statement it is meant to keep.
  if (this != &other) {
    Release();
    stmt_ = std::exchange(other.stmt_, nullptr);
    cache_ = std::move(other.cache_);
  }
  return *this;
}

SqliteStatement::~SqliteStatement() {
  Release();
}

void SqliteStatement::Release() noexcept {
  // Clearing stmt_ first makes a second call harmless, and a moved-from object has nothing to
  // release.
  sqlite3_stmt* stmt = std::exchange(stmt_, nullptr);
  if (stmt == nullptr)
    return;
  // The weak pointer lets a statement outlive the cache: once the cache is gone, the lock fails
  // and the statement is finalized here.
  if (const std::shared_ptr<StatementCache> cache = cache_.lock()) {
    cache->Give(stmt);
  } else {
    sqlite3_finalize(stmt);
  }
  cache_.reset();
}

namespace {

void CheckBind(sqlite3_stmt* stmt, int rc) {
  if (rc != SQLITE_OK)
    ThrowSqliteError(rc, sqlite3_errmsg(sqlite3_db_handle(stmt)));
}

}  // namespace

void SqliteStatement::BindNull(int index) {
  CheckBind(stmt_, sqlite3_bind_null(stmt_, index));
}

void SqliteStatement::BindInt64(int index, std::int64_t value) {
  CheckBind(stmt_, sqlite3_bind_int64(stmt_, index, value));
}

void SqliteStatement::BindDouble(int index, double value) {
  CheckBind(stmt_, sqlite3_bind_double(stmt_, index, value));
}

void SqliteStatement::BindText(int index, std::string_view value) {
  // SQLITE_TRANSIENT makes SQLite copy the text during the call, so the caller's buffer may go
  // away before the step.
  CheckBind(stmt_, sqlite3_bind_text64(stmt_, index, value.data(), value.size(), SQLITE_TRANSIENT,
                                       SQLITE_UTF8));
}

void SqliteStatement::ClearBindings() {
  sqlite3_clear_bindings(stmt_);
}

bool SqliteStatement::Step() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW)
    return true;
  if (rc == SQLITE_DONE)
    return false;
  // Code and message are taken before the reset, and the message is copied, since SQLite may
  // overwrite its buffer on a later call.
  sqlite3* db = sqlite3_db_handle(stmt_);
  const int extended = sqlite3_extended_errcode(db);
  std::string message = sqlite3_errmsg(db);
  sqlite3_reset(stmt_);
  ThrowSqliteError(extended, message);
}

// Unlike Step, leaves a failed statement without a reset; the caller resets it before binding
// again.
int SqliteStatement::TryStep() noexcept {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW || rc == SQLITE_DONE)
    return rc;
  return sqlite3_extended_errcode(sqlite3_db_handle(stmt_));
}

void SqliteStatement::Reset() noexcept {
  // The return value only repeats the last step's failure, which the step has already reported.
  // Bindings survive a reset.
  sqlite3_reset(stmt_);
}

int SqliteStatement::ColumnCount() const {
  return sqlite3_column_count(stmt_);
}

std::string SqliteStatement::ColumnName(int column) const {
  const char* name = sqlite3_column_name(stmt_, column);
  return name ? name : "";
}

int SqliteStatement::ColumnType(int column) const {
  return sqlite3_column_type(stmt_, column);
}

std::int64_t SqliteStatement::ColumnInt64(int column) const {
  return sqlite3_column_int64(stmt_, column);
}

double SqliteStatement::ColumnDouble(int column) const {
  return sqlite3_column_double(stmt_, column);
}

std::string SqliteStatement::ColumnText(int column) const {
  // The text is fetched before its size: this call may convert the value to UTF-8, and the byte
  // count must describe the converted form. Passing the size also keeps embedded nulls.
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  if (!text)
    return "";
  return std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)));
}

bool SqliteStatement::ColumnIsNull(int column) const {
  // Ask this before reading the value as another type, since SQLite leaves the type undefined
  // after a conversion.
  return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

std::string SqliteStatement::ColumnDeclaredType(int column) const {
  const char* type = sqlite3_column_decltype(stmt_, column);
  return type ? type : "";
}

}  // namespace platform
