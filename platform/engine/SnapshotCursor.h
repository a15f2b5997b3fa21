#pragma once

#include <memory>
#include <vector>

#include "platform/engine/RecordsetImpl.h"

namespace platform {

class SourceSchema;
class SqliteConnection;

// A read-only copy of a table's or view's rows, taken at opening in one read (so that it is
// consistent), in rowid order for a table with rowids and in the view's own order for a
// view. It refuses every change with 3027. Also serves a dynaset or table-type cursor over
// a source without rowids (a view, a WITHOUT ROWID table), which has no keys to read live
// by; such a cursor reports the type it was opened as and is not updatable.
class SnapshotCursor final : public Recordset::Impl {
 public:
  SnapshotCursor(std::shared_ptr<SqliteConnection> connection, const SourceSchema& source,
                 RecordsetType type);
  ~SnapshotCursor() override;

  bool Updatable() const override { return false; }

 private:
  const std::vector<Variant>& RowValues(std::size_t entry, Freshness) const override {
    return rows_[entry];
  }
  Recordset::Bookmark KeyOf(std::size_t entry) const override {
    return static_cast<Recordset::Bookmark>(entry);
  }
  std::optional<std::size_t> EntryOf(Recordset::Bookmark bookmark) const override;
  void InsertRow(const std::vector<Variant>& values, const std::vector<bool>& assigned) override;
  void UpdateRow(std::size_t entry, const std::vector<Variant>& values,
                 const std::vector<bool>& assigned) override;
  void DeleteRow(std::size_t entry) override;

  // Held so that the connection lives as long as every cursor opened through it.
  std::shared_ptr<SqliteConnection> connection_;
  std::vector<std::vector<Variant>> rows_;
};

}  // namespace platform
