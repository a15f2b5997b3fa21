#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/engine/page/FoundRecord.h"

namespace platform {
class SqliteConnection;
class SqliteStatement;
}  // namespace platform

struct sqlite3_stmt;

namespace platform::page {

// The database beside a salvaged file that keeps the records whose table could not be told,
// so that nothing found is dropped and nothing is added to the user's own schema. It holds one
// table:
//
//   lost_and_found(page, tree, top, rowid, columns, c1, c2, ...)
//
// page: where the record was found; tree: 'table' or 'index' (the kind of b-tree page: an
// index leaf holds index entries or rows of WITHOUT ROWID tables); top: the top-most page
// above it (0 unknown); rowid: a table leaf's rowid; columns: the record's column count;
// c1...: its values, as many columns as the widest record needs. A second table,
//
//   unverified_rows(tbl, rowid, columns, c1, c2, ...)
//
// keeps rows that the tree walk read but whose record is on no page that reads soundly (an
// overwritten overflow page gives a row whose text or blob is in part random bytes): they are
// taken out of their table and kept here as the walk read them.
//
// The file is created on the first record, never over an existing file: when `path` exists,
// the first of "<path>-2", "<path>-3", ... that does not is used.
class RecoveryDatabase {
 public:
  // `encoding`: the damaged file's text encoding (1 UTF-8, 2 UTF-16le, 3 UTF-16be).
  RecoveryDatabase(std::filesystem::path path, std::uint32_t encoding);
  ~RecoveryDatabase();
  RecoveryDatabase(RecoveryDatabase&&) noexcept;
  RecoveryDatabase& operator=(RecoveryDatabase&&) = delete;
  RecoveryDatabase(const RecoveryDatabase&) = delete;
  RecoveryDatabase& operator=(const RecoveryDatabase&) = delete;

  // Adds one record; false, with nothing written, for a record wider than a table may be.
  // Throws platform::Error when the file cannot be created or written.
  bool Add(const FoundRecord& record);
  // Adds a row of table `table` that could not be verified: column 0 of `row` is its rowid,
  // its values follow. False for a row wider than a table may be.
  bool AddUnverified(const std::string& table, sqlite3_stmt* row);
  // Commits what was added. Throws platform::Error when the commit fails.
  void Finish();

  std::int64_t Rows() const { return rows_; }
  std::int64_t UnverifiedRows() const { return unverifiedRows_; }
  // The file written, empty while nothing was added.
  const std::filesystem::path& Path() const { return created_; }

  // The name beside the listed file `listed`: its name less its last three characters, then
  // "REC" ("Data.mdb" gives "Data.REC"), the form of the maintenance's other siblings.
  static std::filesystem::path PathBeside(const std::filesystem::path& listed);

 private:
  struct Table {
    const char* name;
    int fixedColumns;
    std::size_t width = 0;
    std::unique_ptr<SqliteStatement> insert;
  };
  void Open();
  sqlite3_stmt* Widen(Table& table, std::size_t columns);

  std::filesystem::path path_;
  std::filesystem::path created_;
  std::uint32_t encoding_;
  std::unique_ptr<SqliteConnection> connection_;
  Table lost_{"lost_and_found", 5, 0, nullptr};
  Table unverified_{"unverified_rows", 3, 0, nullptr};
  std::int64_t rows_ = 0;
  std::int64_t unverifiedRows_ = 0;
};

}  // namespace platform::page
