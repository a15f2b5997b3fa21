#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

struct sqlite3;

namespace platform {

class StatementCache;

// Owns one sqlite3 connection. Move-only; the destructor closes it (sqlite3_close_v2, which
// defers the close until the last statement is finalized) and never throws.
class SqliteConnection {
 public:
  // ReadOnlyUnlocked reads without taking any of SQLite's file locks (the unix VFS's nolock):
  // nothing keeps a writer out, and SQLite neither sees nor rolls back another's hot journal.
  // It is for a reader that tells by other means whether the file changed while it read.
  enum class Mode { ReadWrite, ReadOnly, Create, ReadOnlyUnlocked };

  SqliteConnection() = default;
  // Opens a host file. Every connection is hardened for files users name: defensive mode,
  // no trusted schema, no extension loading, no memory-mapped I/O, cell size checks; a short
  // busy timeout covers another connection's write. Failures throw platform::Error with the
  // engine's number for the SQLite result (3024 missing file, 3343 not a database, ...).
  //
  // The file is opened by its URI (SqliteUri), so that the connection takes names given it
  // later, by ATTACH or VACUUM INTO, as URIs too: such a name must be a URI, not a path.
  // Only SQLite's names for no file ("" and ":memory:") are opened as they are.
  SqliteConnection(const std::filesystem::path& file, Mode mode);
  // A connection to the memory database `name` of this process (SQLite's memdb VFS; `name`
  // holds letters, digits and '-' only), made empty when no connection has it open. Such a
  // database lives while a connection has it open, and every connection of the process that
  // names it, by InMemoryUri(name), shares it.
  static SqliteConnection InMemory(std::string_view name);
  // The URI of the memory database `name`: "file:/<name>?vfs=memdb".
  static std::string InMemoryUri(std::string_view name);
  SqliteConnection(SqliteConnection&& other) noexcept;
  SqliteConnection& operator=(SqliteConnection&& other) noexcept;
  ~SqliteConnection();
  SqliteConnection(const SqliteConnection&) = delete;
  SqliteConnection& operator=(const SqliteConnection&) = delete;

  sqlite3* Handle() const noexcept { return db_; }
  explicit operator bool() const noexcept { return db_ != nullptr; }
  const std::filesystem::path& File() const noexcept { return file_; }
  // Whether names that statements give the connection (ATTACH, VACUUM INTO) are read as
  // URIs: true for every connection opened on a file or by InMemory.
  bool AcceptsUris() const noexcept { return acceptsUris_; }

  // Runs statements that return no rows. Throws platform::Error on failure.
  void Execute(std::string_view sql);
  // Runs statements without throwing: SQLITE_OK, or SQLite's extended result code of the
  // first that failed (LastMessage() tells it).
  int TryExecute(std::string_view sql) noexcept;
  // The text of the connection's last error.
  std::string LastMessage() const;

  // The connection's idle statements (SqliteStatement::Reusable); null once closed. Moves with
  // the connection; a statement out of it when the connection closes is finalized by its
  // owner.
  const std::shared_ptr<StatementCache>& Statements() const noexcept { return statements_; }

  void Close() noexcept;

 private:
  // Opens `name` with `flags` and configures the connection, or throws platform::Error.
  void Open(const std::string& name, int flags);

  sqlite3* db_ = nullptr;
  std::shared_ptr<StatementCache> statements_;
  std::filesystem::path file_;
  bool acceptsUris_ = false;
};

}  // namespace platform
