#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Variant.h"
#include "platform/engine/FieldInfo.h"
#include "platform/engine/LiveRowIndex.h"
#include "platform/engine/Recordset.h"

namespace platform {

// The cursor behind a Recordset handle: its position, its edit buffer and its observer,
// which are the same for every kind of cursor, and the rules of Recordset.h that govern
// them. Where the rows are kept and how they are read and written belongs to the derived
// classes, through the hooks below.
//
// The rows are entries numbered from 0 in the cursor's order. A row this cursor deletes
// stays in place as a hole: it is not counted, not shown and skipped by moves. Positions
// count the live entries only. A move reads no row; rows are read when a value is asked
// for, so that moving over a large cursor costs nothing.
//
// A derived class may make its entries known lazily, a block at a time (ReadMoreEntries):
// the entries known so far are always the first ones in the cursor's order, so that an
// entry's number never changes once it is known. A move, a position or a count asks for more
// only when the entries known so far cannot answer it: opening a cursor and appending to it
// need none past the first block, while RecordCount() and MoveLast() read them all.
class Recordset::Impl {
 public:
  virtual ~Impl();
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  RecordsetType Type() const { return type_; }
  virtual bool Updatable() const = 0;

  bool Eof() const { return eof_; }
  bool Bof() const { return bof_; }
  void MoveFirst();
  void MoveLast();
  void MoveNext();
  void MovePrevious();
  std::int32_t RecordCount() const;

  void AddNew();
  void Edit();
  void Update();
  void CancelUpdate();
  void Delete();
  EditModeKind EditMode() const { return editMode_; }

  Variant Field(std::string_view name) const;
  void SetField(std::string_view name, const Variant& value);
  std::vector<std::string> FieldNames() const;

  Bookmark GetBookmark() const;
  void SetBookmark(Bookmark bookmark);

  std::int32_t AbsolutePosition() const;
  void SetAbsolutePosition(std::int32_t position);
  Variant ValueAt(std::int32_t position, std::string_view name) const;

  void SetObserver(RecordsetObserver* observer) { observer_ = observer; }
  // Tells the observer that the cursor is closed; called once, by the handle.
  void NotifyClosed() noexcept;

 protected:
  Impl(RecordsetType type, std::vector<FieldInfo> fields);

  const std::vector<FieldInfo>& Fields() const { return fields_; }
  // Appends a live entry for a row the derived class has just loaded or stored, or `count`
  // of them at once. Const, so that ReadMoreEntries() can append from a read.
  std::size_t AppendEntry() const { return entries_.Append(); }
  void AppendEntries(std::size_t count) const { entries_.AppendLive(count); }
  std::size_t EntryCount() const { return entries_.Size(); }
  bool IsLive(std::size_t entry) const { return entries_.IsLive(entry); }
  // Puts the cursor on its first row (or at EOF when there is none); derived constructors
  // call it once their rows are in place.
  void StandOnFirstRow();

  // How current a row read must be. Latest: as the database holds it now. Recent: as of this
  // connection's latest change, and of other connections' commits at most the refresh
  // interval ago (see DynasetCursor), which lets a grid read every visible cell cheaply.
  enum class Freshness { Latest, Recent };

  // The stored values of a live entry's row, one per field. 3167 when the row is gone
  // (deleted through another connection). The reference lasts until the next call.
  virtual const std::vector<Variant>& RowValues(std::size_t entry, Freshness freshness) const = 0;
  virtual Bookmark KeyOf(std::size_t entry) const = 0;
  // The entry with the given key, live or a hole; nullopt when the cursor has none.
  virtual std::optional<std::size_t> EntryOf(Bookmark bookmark) const = 0;
  // Makes more entries known, appending them with AppendEntry()/AppendEntries(), and answers
  // whether there may be more to come: false once every entry is known (it then appends
  // nothing). `all`: every entry is wanted (a count, the last row), so that they may as well
  // be read at once. A cursor that knows all its entries from the start keeps the default.
  virtual bool ReadMoreEntries(bool all) const {
    (void)all;
    return false;
  }
  // Stores a new row with the fields whose `assigned` flag is set (the database fills in
  // the others) and appends its entry, with AppendEntry(), once every entry before it is
  // known (at once when they all are). Throws and changes nothing when the database refuses
  // the row.
  virtual void InsertRow(const std::vector<Variant>& values, const std::vector<bool>& assigned) = 0;
  // Writes the assigned fields into an entry's row; 3167 when the row is gone.
  virtual void UpdateRow(std::size_t entry, const std::vector<Variant>& values,
                         const std::vector<bool>& assigned) = 0;
  // Deletes an entry's row from the database; 3167 when it was gone already.
  virtual void DeleteRow(std::size_t entry) = 0;

 private:
  std::size_t FieldIndex(std::string_view name) const;  // 3265 when unknown
  // The first live entry after `entry` (after none: the first of all), reading more entries
  // as needed; nullopt when there is none at all.
  std::optional<std::size_t> NextLiveEntry(std::optional<std::size_t> entry) const;
  void ReadAllEntries() const;
  // Whether a live entry at `position` exists, reading more entries as needed.
  bool HasPosition(std::int32_t position) const;
  bool HasCurrentRow() const { return !bof_ && !eof_ && entries_.IsLive(current_); }
  void RequireCurrentRow() const;  // 3021
  void RequireUpdatable() const;   // 3027
  void DropEdit();
  void StandOn(std::size_t entry);
  void NotifyCurrentChanged();
  void NotifyRowsChanged();
  void NotifyRowChanged(std::size_t entry);

  RecordsetType type_;
  std::vector<FieldInfo> fields_;
  mutable LiveRowIndex entries_;
  // Before the first row (bof_), past the last (eof_), or on entry current_. Both flags are
  // set when a cursor is opened empty or a move finds no row at all. After Delete() the
  // cursor stays on the hole it made, so that the next move starts from there.
  bool bof_ = true;
  bool eof_ = true;
  std::size_t current_ = 0;
  EditModeKind editMode_ = EditModeKind::None;
  std::vector<Variant> buffer_;
  std::vector<bool> assigned_;
  RecordsetObserver* observer_ = nullptr;
};

}  // namespace platform
