#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/core/Variant.h"

struct sqlite3_stmt;

namespace platform {

class SqliteConnection;
class StatementCache;

// Owns one prepared statement. Move-only; finalized in the destructor (or given back to its
// connection's cache, for a reusable one), never throwing.
class SqliteStatement {
 public:
  SqliteStatement() = default;
  // Prepares one statement; throws platform::Error on failure.
  SqliteStatement(const SqliteConnection& connection, std::string_view sql);
  // Prepares one statement without throwing: `result` is SQLITE_OK, or SQLite's extended
  // result code with an empty statement (Handle() null) returned.
  static SqliteStatement TryPrepare(const SqliteConnection& connection, std::string_view sql,
                                    int& result) noexcept;
  // As the constructor, but the statement comes from the connection's idle statements when one
  // of the same text is there, and goes back to them when this object lets go of it (see
  // StatementCache). For statements whose columns are read only after a step: a kept statement
  // learns of a change of the schema made elsewhere only when it is stepped.
  static SqliteStatement Reusable(const SqliteConnection& connection, std::string_view sql);
  SqliteStatement(SqliteStatement&& other) noexcept;
  SqliteStatement& operator=(SqliteStatement&& other) noexcept;
  ~SqliteStatement();
  SqliteStatement(const SqliteStatement&) = delete;
  SqliteStatement& operator=(const SqliteStatement&) = delete;

  sqlite3_stmt* Handle() const noexcept { return stmt_; }

  // Parameters count from 1.
  void BindNull(int index);
  void BindInt64(int index, std::int64_t value);
  void BindDouble(int index, double value);
  void BindText(int index, std::string_view value);
  void ClearBindings();

  // Steps once: true when a row is ready, false when done. Throws platform::Error.
  bool Step();
  // Steps once without throwing: SQLITE_ROW, SQLITE_DONE, or SQLite's extended result code
  // for the failure (the connection's message still tells it).
  int TryStep() noexcept;
  void Reset() noexcept;

  int ColumnCount() const;
  std::string ColumnName(int column) const;
  // The column's SQLite storage class (SQLITE_INTEGER, ...).
  int ColumnType(int column) const;
  std::int64_t ColumnInt64(int column) const;
  double ColumnDouble(int column) const;
  std::string ColumnText(int column) const;
  bool ColumnIsNull(int column) const;
  // The declared type of a result column that comes straight from a table column, or ""
  // (for an expression).
  std::string ColumnDeclaredType(int column) const;

 private:
  // Gives the statement back to its cache, or finalizes it.
  void Release() noexcept;

  sqlite3_stmt* stmt_ = nullptr;
  std::weak_ptr<StatementCache> cache_;  // empty for a statement that is not reusable
};

}  // namespace platform
