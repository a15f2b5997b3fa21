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
// rows, in key order, and the values are read live. The keyset is the rows whose key is at
// most the largest key at opening; its keys are read a block at a time as moves and
// positions need them (blocks growing up to kMaxKeyBlock; a count or MoveLast reads the rest
// at once), so that opening a cursor and
// appending to it cost the same whatever the size of the table: two index look-ups and the
// first block. Rows added through this cursor are appended to it, after the keyset; rows
// added through other connections are not shown. A row deleted through another connection
// after its key was read reads as 3167; one deleted before its block was read is not seen.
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
  static constexpr std::size_t kFirstKeyBlock = 256;
  static constexpr std::size_t kMaxKeyBlock = 65536;

  struct Block {
    std::size_t first = 0;                                  // entry of rows[0]
    std::vector<std::optional<std::vector<Variant>>> rows;  // nullopt: the row is gone
  };

  const std::vector<Variant>& RowValues(std::size_t entry, Freshness freshness) const override;
  Recordset::Bookmark KeyOf(std::size_t entry) const override { return keys_[entry]; }
  std::optional<std::size_t> EntryOf(Recordset::Bookmark bookmark) const override;
  bool ReadMoreEntries(bool all) const override;
  void InsertRow(const std::vector<Variant>& values, const std::vector<bool>& assigned) override;
  void UpdateRow(std::size_t entry, const std::vector<Variant>& values,
                 const std::vector<bool>& assigned) override;
  void DeleteRow(std::size_t entry) override;

  void DropStaleCache(Freshness freshness) const;
  Block LoadBlock(std::size_t first) const;
  std::size_t AddKey(std::int64_t key) const;

  // Declared first so that it outlives the statements below.
  std::shared_ptr<SqliteConnection> connection_;
  std::string table_;  // quoted
  std::string rowid_;
  // The keys known so far, entry by entry, and the entry that owns each key.
  mutable std::vector<std::int64_t> keys_;
  mutable std::unordered_map<std::int64_t, std::size_t> entryOfKey_;
  // The keyset still to read: keys from nextKey_ up to lastKey_ (the largest at opening).
  // Unset once every key of the keyset is known.
  mutable std::optional<std::int64_t> nextKey_;
  std::int64_t lastKey_ = 0;
  // Keys of rows this cursor added while the keyset was still being read; they become
  // entries after its last key.
  mutable std::vector<std::int64_t> addedKeys_;
  mutable SqliteStatement selectKeys_;

  mutable SqliteStatement selectBlock_;
  mutable SqliteStatement dataVersion_;
  mutable std::vector<Block> blocks_;  // most recently used first
  mutable std::int64_t cachedDataVersion_ = -1;
  mutable std::int64_t cachedTotalChanges_ = -1;
  mutable std::chrono::steady_clock::time_point lastVersionCheck_{};
};

}  // namespace platform
