#pragma once

#include <memory>
#include <vector>

#include "platform/engine/RecordsetImpl.h"
#include "platform/engine/SqliteConnection.h"
#include "platform/engine/SqliteStatement.h"

namespace platform {

class SourceSchema;

// A read-only view of a table's or view's rows as they were at opening, in rowid order for
// a table with rowids and in the view's own order for a view. It refuses every change with
// 3027. Also serves a dynaset or table-type cursor over a source without rowids (a view, a
// WITHOUT ROWID table), which has no keys to read live by; such a cursor reports the type it
// was opened as and is not updatable.
//
// How the rows are kept depends on the file's journal:
// - In WAL mode the cursor opens a connection of its own and holds one read transaction on
//   it for its whole life: that transaction sees the file as it was at opening, whatever
//   other connections commit meanwhile, and in WAL mode a reader never keeps a writer
//   waiting. The cursor counts the rows at opening and reads them only as they are asked
//   for, a window of kWindowRows at a time, keeping at most kWindows windows: its memory does
//   not grow with the source. Windows are read by one statement kept stepping in the
//   source's order; a window behind it, or far ahead of it, restarts it at an OFFSET.
//   While the cursor lives, the write-ahead log cannot be folded back past its transaction,
//   so the log grows by what others write meanwhile; closing the cursor lets it shrink.
// - In rollback-journal mode a transaction held open would keep every writer out, so the
//   cursor copies the rows at opening in one read, as a consistent copy. So it does when
//   the file's name no longer names the connection's file (removed or replaced since).
class SnapshotCursor final : public Recordset::Impl {
 public:
  SnapshotCursor(std::shared_ptr<SqliteConnection> connection, const SourceSchema& source,
                 RecordsetType type);
  ~SnapshotCursor() override;

  bool Updatable() const override { return false; }

 private:
  static constexpr std::size_t kWindowRows = 256;
  static constexpr std::size_t kWindows = 8;
  // A window at most this many rows ahead of the statement is reached by stepping on.
  static constexpr std::size_t kStepAhead = 4 * kWindowRows;

  struct Window {
    std::size_t first = 0;
    std::vector<std::vector<Variant>> rows;
  };

  const std::vector<Variant>& RowValues(std::size_t entry, Freshness) const override;
  Recordset::Bookmark KeyOf(std::size_t entry) const override {
    return static_cast<Recordset::Bookmark>(entry);
  }
  std::optional<std::size_t> EntryOf(Recordset::Bookmark bookmark) const override;
  void InsertRow(const std::vector<Variant>& values, const std::vector<bool>& assigned) override;
  void UpdateRow(std::size_t entry, const std::vector<Variant>& values,
                 const std::vector<bool>& assigned) override;
  void DeleteRow(std::size_t entry) override;

  std::vector<Variant> CurrentValues(const SqliteStatement& select) const;
  void CopyRows(const std::string& sql);
  // Opens the reader and its transaction and counts the rows; false when the reader cannot
  // be opened on the cursor's own file, and nothing is held then.
  bool OpenReader(const std::string& sql);
  Window LoadWindow(std::size_t first) const;

  // Held so that the connection lives as long as every cursor opened through it.
  std::shared_ptr<SqliteConnection> connection_;
  std::size_t rowCount_ = 0;
  // WAL mode: the cursor's own connection, in its read transaction, and the statement that
  // reads the rows (declared after the connection, so that it goes first); nextRow_ is the
  // row its next step gives, when it is stepping.
  SqliteConnection reader_;
  mutable SqliteStatement select_;
  mutable bool stepping_ = false;
  mutable std::size_t nextRow_ = 0;
  mutable std::vector<Window> windows_;  // most recently used first
  // Rollback mode: the copy.
  std::vector<std::vector<Variant>> rows_;
};

}  // namespace platform
