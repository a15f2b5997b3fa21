#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/engine/RecordsetImpl.h"
#include "platform/engine/SqliteStatement.h"

namespace platform {

class SourceSchema;
class SqliteConnection;

// A keyset cursor over a table with rowids (dynaset and table-type cursors): the keys of the
// rows are taken at opening, in key order, and the values are read live. Rows added through
// this cursor are appended to it at once; rows added through other connections are not
// shown; a row deleted through another connection reads as 3167.
//
// Values are cached in blocks of consecutive entries, each read with one statement. The
// cache is emptied when this connection has changed any row (its total of changed rows
// moved) and when another connection has committed (the database's data version moved).
// Asking the file for its data version takes a read lock and costs a few system calls, so a
// read that may be Recent asks at most once per refresh interval; a Latest read (the current
// row's fields, Edit, a bookmark) always asks. So a grid repainting its visible cells asks
// the file once, shows this connection's changes at once and other connections' commits
// within the refresh interval, and the program's own reads of the current row are current.
//
// No statement is left stepping between calls: every read is finished and reset before it
// returns, so the cursor never holds a lock that would keep another connection from
// writing.
class DynasetCursor final : public Recordset::Impl {
 public:
  DynasetCursor(std::shared_ptr<SqliteConnection> connection, const SourceSchema& source,
                RecordsetType type);
  ~DynasetCursor() override;

  bool Updatable() const override;

 private:
  static constexpr std::size_t kBlockSize = 64;
  static constexpr std::size_t kCachedBlocks = 8;

  struct Block {
    std::size_t first = 0;                                  // entry of rows[0]
    std::vector<std::optional<std::vector<Variant>>> rows;  // nullopt: the row is gone
  };

  const std::vector<Variant>& RowValues(std::size_t entry, Freshness freshness) const override;
  Recordset::Bookmark KeyOf(std::size_t entry) const override { return keys_[entry]; }
  std::optional<std::size_t> EntryOf(Recordset::Bookmark bookmark) const override;
  std::size_t InsertRow(const std::vector<Variant>& values,
                        const std::vector<bool>& assigned) override;
  void UpdateRow(std::size_t entry, const std::vector<Variant>& values,
                 const std::vector<bool>& assigned) override;
  void DeleteRow(std::size_t entry) override;

  void DropStaleCache(Freshness freshness) const;
  Block LoadBlock(std::size_t first) const;
  std::size_t AddKey(std::int64_t key);

  // Declared first so that it outlives the statements below.
  std::shared_ptr<SqliteConnection> connection_;
  std::string table_;  // quoted
  std::string rowid_;
  std::vector<std::int64_t> keys_;
  std::unordered_map<std::int64_t, std::size_t> entryOfKey_;

  mutable SqliteStatement selectBlock_;
  mutable SqliteStatement dataVersion_;
  mutable std::vector<Block> blocks_;  // most recently used first
  mutable std::int64_t cachedDataVersion_ = -1;
  mutable std::int64_t cachedTotalChanges_ = -1;
  mutable std::chrono::steady_clock::time_point lastVersionCheck_{};
};

}  // namespace platform
