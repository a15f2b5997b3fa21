/*
 * Holds a table's rows as a growing list of keys and fetches the values behind them on demand. The
 * constructor fixes the key range and prepares the statements; ReadMoreEntries then extends keys_
 * and entryOfKey_ together, and RowValues turns an entry into values through DropStaleCache and
 * LoadBlock. An entry number is an index into keys_, so keys are only appended, and a deleted row
 * keeps its place. The writing methods leave the block cache alone: the next RowValues sees the
 * connection's change total move and empties it.
 */
#include "platform/engine/DynasetCursor.h"

#include <sqlite3.h>

#include <algorithm>
#include <limits>

#include "platform/core/Error.h"
#include "platform/core/ErrorNumber.h"
#include "platform/engine/FieldConversion.h"
#include "platform/engine/SourceSchema.h"
#include "platform/engine/SqlIdentifier.h"
#include "platform/engine/SqliteConnection.h"
#include "platform/engine/StepScope.h"

namespace platform {
namespace {

// Each name is preceded by a comma because the list follows the rowid in the SELECT; field f is
// therefore result column f + 1.
std::string ColumnList(const std::vector<FieldInfo>& fields) {
  std::string list;
  for (const FieldInfo& field : fields) {
    list += ", ";
    list += QuoteIdentifier(field.name);
  }
  return list;
}

}  // namespace

DynasetCursor::DynasetCursor(std::shared_ptr<SqliteConnection> connection,
                             const SourceSchema& source, RecordsetType type)
    : Recordset::Impl(type, source.Fields()),
      connection_(std::move(connection)),
      table_(source.QuotedName()),
      rowid_(source.RowidName()) {
  {
    SqliteStatement last =
        SqliteStatement::Reusable(*connection_, "SELECT max(" + rowid_ + ") FROM " + table_);
    // max() over an empty table still yields one row, holding NULL. nextKey_ then stays unset,
    // which means the keyset is fully known and empty.
    if (last.Step() && !last.ColumnIsNull(0)) {
      lastKey_ = last.ColumnInt64(0);
      // Rowids may be negative, so the reading starts at the lowest 64-bit value and not at 0 or
      // 1.
      nextKey_ = std::numeric_limits<std::int64_t>::min();
    }
  }
  selectKeys_ = SqliteStatement::Reusable(
      *connection_, "SELECT " + rowid_ + " FROM " + table_ + " WHERE " + rowid_ + " >= ?1 AND " +
                        rowid_ + " <= ?2 ORDER BY " + rowid_ + " LIMIT ?3");
  std::string select =
      "SELECT " + rowid_ + ColumnList(Fields()) + " FROM " + table_ + " WHERE " + rowid_ + " IN (";
  // The parameter count is fixed at kBlockSize so that one prepared statement serves every block;
  // LoadBlock fills the places it does not need with NULL.
  for (std::size_t i = 1; i <= kBlockSize; ++i) {
    if (i > 1)
      select += ", ";
    select += "?" + std::to_string(i);
  }
  select += ")";
  selectBlock_ = SqliteStatement::Reusable(*connection_, select);
  dataVersion_ = SqliteStatement::Reusable(*connection_, "PRAGMA data_version");
  // Stays last, since the overrides that read keys and values use the statements prepared above.
  StandOnFirstRow();
}

DynasetCursor::~DynasetCursor() = default;

bool DynasetCursor::Updatable() const {
  // SQLite answers 0 for a writable database, 1 for a read-only one and -1 for an unknown name, so
  // only 0 counts as updatable.
  return sqlite3_db_readonly(connection_->Handle(), "main") == 0;
}

// Appends to the base class's entries and to keys_ in one go; both must have the same length
// beforehand, or the entry number returned would not be the key's index in keys_.
std::size_t DynasetCursor::AddKey(std::int64_t key) const {
  const std::size_t entry = AppendEntry();
  keys_.push_back(key);
  // A key can come back (SQLite may reuse the largest rowid after it was deleted): the
  // newest entry owns it, an older entry with it reads as gone.
  entryOfKey_[key] = entry;
  return entry;
}

std::optional<std::size_t> DynasetCursor::EntryOf(Recordset::Bookmark bookmark) const {
  for (;;) {
    const auto found = entryOfKey_.find(bookmark);
    if (found != entryOfKey_.end())
      return found->second;
    // Not known yet: a key of the keyset still to read, or one this cursor added meanwhile.
    const bool toCome =
        nextKey_ && ((bookmark >= *nextKey_ && bookmark <= lastKey_) ||
                     std::find(addedKeys_.begin(), addedKeys_.end(), bookmark) != addedKeys_.end());
    // Each round either finds the key or moves nextKey_ on. A key missing from the table ends the
    // search once nextKey_ has passed it, and an added key is found at the latest when the keyset
    // is finished and addedKeys_ is taken over.
    if (!toCome || !ReadMoreEntries(false))
      return std::nullopt;
  }
}

// Returns true when a read was made, even if it appended nothing, and false once the keyset is
// complete. Callers that need a certain entry must therefore check again after each call.
bool DynasetCursor::ReadMoreEntries(bool all) const {
  if (!nextKey_)
    return false;
  // The block is as large as what is already known, within the two bounds: 256 keys at first, 256
  // again, then 512, 1024 and so on up to 65536.
  const std::size_t limit = all ? std::numeric_limits<std::size_t>::max()
                                : std::clamp(keys_.size(), kFirstKeyBlock, kMaxKeyBlock);
  std::size_t read = 0;
  std::size_t appended = 0;
  std::int64_t last = *nextKey_;
  {
    const StepScope scope(selectKeys_);
    selectKeys_.BindInt64(1, *nextKey_);
    selectKeys_.BindInt64(2, lastKey_);
    // A negative LIMIT means no limit in SQLite.
    selectKeys_.BindInt64(3, all ? -1 : static_cast<std::int64_t>(limit));
    while (selectKeys_.Step()) {
      last = selectKeys_.ColumnInt64(0);
      // Rows skipped below count as read too; otherwise a full block with a skipped key would look
      // like the end of the keyset.
      ++read;
      // A row this cursor added may have taken a key of the keyset (when other connections
      // had deleted its largest keys); it stays where it was added, after the keyset.
      if (!addedKeys_.empty() &&
          std::find(addedKeys_.begin(), addedKeys_.end(), last) != addedKeys_.end()) {
        continue;
      }
      keys_.push_back(last);
      entryOfKey_[last] = keys_.size() - 1;
      ++appended;
    }
  }
  // Must come before the AddKey calls below, so that the entries they append line up with the keys
  // already pushed.
  AppendEntries(appended);
  // A full block that stops short of lastKey_ may have more behind it. Because last is less than
  // lastKey_, adding 1 cannot overflow. A short block, or one that reached lastKey_, ends the
  // keyset.
  if (read == limit && last < lastKey_) {
    nextKey_ = last + 1;
  } else {
    nextKey_.reset();
    for (const std::int64_t key : addedKeys_)
      AddKey(key);
    addedKeys_.clear();
  }
  return true;
}

void DynasetCursor::DropStaleCache(Freshness freshness) const {
  // This counter is kept by the connection in memory, so it is compared on every call, even when
  // the file itself is not asked.
  const std::int64_t totalChanges = sqlite3_total_changes64(connection_->Handle());
  if (totalChanges != cachedTotalChanges_) {
    blocks_.clear();
    cachedTotalChanges_ = totalChanges;
  }
  const auto now = std::chrono::steady_clock::now();
  // The initial -1 in cachedDataVersion_ makes the first call ask the file whatever the freshness.
  if (freshness == Freshness::Recent && cachedDataVersion_ >= 0 &&
      now - lastVersionCheck_ < Recordset::kValueRefreshInterval) {
    return;
  }
  std::int64_t dataVersion = 0;
  {
    const StepScope scope(dataVersion_);
    dataVersion_.Step();
    dataVersion = dataVersion_.ColumnInt64(0);
  }
  lastVersionCheck_ = now;
  if (dataVersion != cachedDataVersion_) {
    blocks_.clear();
    cachedDataVersion_ = dataVersion;
  }
}

DynasetCursor::Block DynasetCursor::LoadBlock(std::size_t first) const {
  Block block;
  block.first = first;
  const std::size_t count = std::min(kBlockSize, keys_.size() - first);
  block.rows.resize(count);
  for (std::size_t i = 0; i < kBlockSize; ++i) {
    // Entries that are not live, and places past the last known key, are bound to NULL, which
    // matches no row in an IN list. Every parameter is set on each load, so no key of an earlier
    // block remains.
    if (i < count && IsLive(first + i)) {
      selectBlock_.BindInt64(static_cast<int>(i + 1), keys_[first + i]);
    } else {
      selectBlock_.BindNull(static_cast<int>(i + 1));
    }
  }
  const std::vector<FieldInfo>& fields = Fields();
  const StepScope scope(selectBlock_);
  while (selectBlock_.Step()) {
    // IN returns rows in no promised order, so each row is placed by its key. If key 10 belonged
    // to entry 9 and was reused by entry 70, loading block 0 finds owner 70, outside 0 to 63, and
    // entry 9 stays empty.
    const auto owner = entryOfKey_.find(selectBlock_.ColumnInt64(0));
    if (owner == entryOfKey_.end() || owner->second < first || owner->second >= first + count) {
      continue;
    }
    std::vector<Variant> values;
    values.reserve(fields.size());
    for (std::size_t f = 0; f < fields.size(); ++f) {
      values.push_back(ReadFieldValue(selectBlock_, static_cast<int>(f + 1), fields[f].kind));
    }
    block.rows[owner->second - first] = std::move(values);
  }
  return block;
}

const std::vector<Variant>& DynasetCursor::RowValues(std::size_t entry, Freshness freshness) const {
  DropStaleCache(freshness);
  // Rounds down to the start of the block: entry 130 gives 128.
  const std::size_t first = entry - entry % kBlockSize;
  auto found = std::find_if(blocks_.begin(), blocks_.end(),
                            [first](const Block& block) { return block.first == first; });
  // A block loaded while fewer of its entries were known does not cover the later ones.
  if (found != blocks_.end() && found->rows.size() <= entry - first) {
    blocks_.erase(found);
    found = blocks_.end();
  }
  if (found == blocks_.end()) {
    if (blocks_.size() >= kCachedBlocks)
      blocks_.pop_back();
    blocks_.insert(blocks_.begin(), LoadBlock(first));
  } else if (found != blocks_.begin()) {
    // Moves the block found to the front and keeps the order of the others, so pop_back above
    // drops the least recently used one.
    std::rotate(blocks_.begin(), found, found + 1);
  }
  // The reference returned points into the cache and holds only until a later call reloads or
  // drops blocks.
  const auto& row = blocks_.front().rows[entry - first];
  if (!row)
    throw Error(err::kRecordDeleted);
  return *row;
}

void DynasetCursor::InsertRow(const std::vector<Variant>& values,
                              const std::vector<bool>& assigned) {
  const std::vector<FieldInfo>& fields = Fields();
  std::string columns;
  std::string parameters;
  int count = 0;
  for (std::size_t f = 0; f < fields.size(); ++f) {
    if (!assigned[f])
      continue;
    if (count++ > 0) {
      columns += ", ";
      parameters += ", ";
    }
    columns += QuoteIdentifier(fields[f].name);
    parameters += "?" + std::to_string(count);
  }
  // SQL allows no empty column list, so a row without assigned fields takes the DEFAULT VALUES
  // form.
  const std::string sql =
      count == 0 ? "INSERT INTO " + table_ + " DEFAULT VALUES"
                 : "INSERT INTO " + table_ + " (" + columns + ") VALUES (" + parameters + ")";
  SqliteStatement insert = SqliteStatement::Reusable(*connection_, sql);
  int index = 0;
  for (std::size_t f = 0; f < fields.size(); ++f) {
    if (assigned[f])
      BindFieldValue(insert, ++index, values[f]);
  }
  insert.Step();
  // Must be read before anything else inserts on this connection, as SQLite keeps only the latest
  // rowid.
  const std::int64_t key = sqlite3_last_insert_rowid(connection_->Handle());
  // While the keyset is still being read the key has to wait, or it would take an entry number
  // ahead of keyset rows not yet read.
  if (nextKey_) {
    addedKeys_.push_back(key);
  } else {
    AddKey(key);
  }
}

void DynasetCursor::UpdateRow(std::size_t entry, const std::vector<Variant>& values,
                              const std::vector<bool>& assigned) {
  const std::vector<FieldInfo>& fields = Fields();
  // At least one field must be assigned, as SQL has no empty SET list. With two assigned, they
  // take ?1 and ?2, and the key is bound to ?3.
  std::string sql = "UPDATE " + table_ + " SET ";
  int count = 0;
  for (std::size_t f = 0; f < fields.size(); ++f) {
    if (!assigned[f])
      continue;
    if (count++ > 0)
      sql += ", ";
    sql += QuoteIdentifier(fields[f].name) + " = ?" + std::to_string(count);
  }
  sql += " WHERE " + rowid_ + " = ?" + std::to_string(count + 1);
  SqliteStatement update(*connection_, sql);
  int index = 0;
  for (std::size_t f = 0; f < fields.size(); ++f) {
    if (assigned[f])
      BindFieldValue(update, ++index, values[f]);
  }
  update.BindInt64(count + 1, keys_[entry]);
  update.Step();
  // SQLite counts a matched row as changed even when its values stay the same, so zero means that
  // no row has this key any more.
  if (sqlite3_changes64(connection_->Handle()) == 0)
    throw Error(err::kRecordDeleted);
}

void DynasetCursor::DeleteRow(std::size_t entry) {
  SqliteStatement remove(*connection_, "DELETE FROM " + table_ + " WHERE " + rowid_ + " = ?1");
  remove.BindInt64(1, keys_[entry]);
  remove.Step();
  if (sqlite3_changes64(connection_->Handle()) == 0)
    throw Error(err::kRecordDeleted);
}

}  // namespace platform
