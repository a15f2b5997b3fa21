/*
 * Keeps the cursor's position, its edit buffer and the calls to its observer, on top of row
 * operations such as RowValues() and InsertRow(). Rows are known by their index in a list of
 * entries that is read further only as a call needs it. A successful move drops the edit, sets the
 * new position and then notifies, so an observer finds the cursor already in its new state.
 * Changes gather in the buffer and reach the database only in Update().
 */
#include "platform/engine/RecordsetImpl.h"

#include <strings.h>

#include <algorithm>

#include "platform/core/Checked.h"
#include "platform/core/Error.h"
#include "platform/core/ErrorNumber.h"
#include "platform/engine/FieldConversion.h"
#include "platform/engine/RecordsetObserver.h"

namespace platform {

Recordset::Impl::Impl(RecordsetType type, std::vector<FieldInfo> fields)
    : type_(type), fields_(std::move(fields)) {}

Recordset::Impl::~Impl() = default;

// Searches the entries known so far and reads more only when they hold no live one after `entry`,
// repeating the search from the same place. An empty `entry` starts before the first row.
std::optional<std::size_t> Recordset::Impl::NextLiveEntry(std::optional<std::size_t> entry) const {
  for (;;) {
    if (const auto next = entries_.NextLive(entry))
      return next;
    if (!ReadMoreEntries(false))
      return std::nullopt;
  }
}

void Recordset::Impl::ReadAllEntries() const {
  while (ReadMoreEntries(true)) {
  }
}

// Positions count from 0, so position 4 needs five live entries; reading stops as soon as there
// are enough.
bool Recordset::Impl::HasPosition(std::int32_t position) const {
  if (position < 0)
    return false;
  while (entries_.LiveCount() <= static_cast<std::size_t>(position)) {
    if (!ReadMoreEntries(false))
      return false;
  }
  return true;
}

// Unlike the moves, this tells the observer nothing. Without rows both end flags are set at once.
void Recordset::Impl::StandOnFirstRow() {
  if (const auto first = NextLiveEntry(std::nullopt)) {
    StandOn(*first);
  } else {
    bof_ = eof_ = true;
  }
}

void Recordset::Impl::StandOn(std::size_t entry) {
  current_ = entry;
  bof_ = eof_ = false;
}

void Recordset::Impl::MoveFirst() {
  const auto first = NextLiveEntry(std::nullopt);
  if (!first)
    throw Error(err::kNoCurrentRecord);
  // Dropped only after a target row was found, so that a move refused for want of rows leaves the
  // edit alone.
  DropEdit();
  StandOn(*first);
  NotifyCurrentChanged();
}

void Recordset::Impl::MoveLast() {
  ReadAllEntries();
  const auto last = entries_.PreviousLive(std::nullopt);
  if (!last)
    throw Error(err::kNoCurrentRecord);
  DropEdit();
  StandOn(*last);
  NotifyCurrentChanged();
}

void Recordset::Impl::MoveNext() {
  if (eof_)
    throw Error(err::kNoCurrentRecord);
  DropEdit();
  // The search starts at the entry's index even if that entry was deleted. With entries 0, 1, 2
  // and the cursor on a deleted 1, it finds 2.
  const auto next = NextLiveEntry(bof_ ? std::nullopt : std::optional(current_));
  if (next) {
    StandOn(*next);
  } else {
    // NextLiveEntry() found none: every entry is known by now.
    eof_ = true;
    // With no live row left the cursor is before the first and past the last at once.
    bof_ = entries_.LiveCount() == 0;
  }
  NotifyCurrentChanged();
}

void Recordset::Impl::MovePrevious() {
  if (bof_)
    throw Error(err::kNoCurrentRecord);
  DropEdit();
  // Entries before a known one are known; from EOF, the last of all is wanted.
  if (eof_)
    ReadAllEntries();
  // From EOF the search starts behind the last entry, since `current_` still holds the row left
  // before.
  const auto previous = entries_.PreviousLive(eof_ ? std::nullopt : std::optional(current_));
  if (previous) {
    StandOn(*previous);
  } else {
    bof_ = true;
    eof_ = !NextLiveEntry(std::nullopt).has_value();
  }
  NotifyCurrentChanged();
}

std::int32_t Recordset::Impl::RecordCount() const {
  ReadAllEntries();
  return ToInt32(static_cast<std::int64_t>(entries_.LiveCount()));
}

// `current_` is not touched, so the cursor is back on the row it stood on once the new one is
// stored or cancelled.
void Recordset::Impl::AddNew() {
  RequireUpdatable();
  DropEdit();
  buffer_.assign(fields_.size(), Variant());
  assigned_.assign(fields_.size(), false);
  editMode_ = EditModeKind::AddNew;
}

void Recordset::Impl::Edit() {
  RequireUpdatable();
  RequireCurrentRow();
  // Read before the old edit is dropped: if the row is gone and this throws, an earlier change
  // survives.
  std::vector<Variant> values = RowValues(current_, Freshness::Latest);
  DropEdit();
  buffer_ = std::move(values);
  assigned_.assign(fields_.size(), false);
  editMode_ = EditModeKind::Edit;
}

// The buffer is dropped only after the write has returned. An exception from it therefore leaves
// the mode, the values and the assigned flags in place for another try.
void Recordset::Impl::Update() {
  RequireUpdatable();
  switch (editMode_) {
    case EditModeKind::None:
      throw Error(err::kUpdateWithoutAddNew);
    case EditModeKind::AddNew: {
      InsertRow(buffer_, assigned_);
      DropEdit();
      NotifyRowsChanged();
      return;
    }
    case EditModeKind::Edit: {
      if (std::find(assigned_.begin(), assigned_.end(), true) != assigned_.end()) {
        UpdateRow(current_, buffer_, assigned_);
      } else {
        RowValues(current_,
                  Freshness::Latest);  // nothing to write, but a row that is gone is still reported
      }
      DropEdit();
      NotifyRowChanged(current_);
      return;
    }
  }
}

void Recordset::Impl::CancelUpdate() {
  if (editMode_ == EditModeKind::None)
    throw Error(err::kUpdateWithoutAddNew);
  DropEdit();
}

void Recordset::Impl::Delete() {
  RequireUpdatable();
  RequireCurrentRow();
  // The database comes first: if this throws, the entry stays live and the edit stays. Afterwards
  // `current_` keeps the removed entry's index, from which the next move sets out.
  DeleteRow(current_);
  DropEdit();
  entries_.Remove(current_);
  NotifyRowsChanged();
  NotifyCurrentChanged();
}

// The name is looked up first, so an unknown field is reported even without a current row. While
// adding, the buffer answers and no current row is needed.
Variant Recordset::Impl::Field(std::string_view name) const {
  const std::size_t index = FieldIndex(name);
  if (editMode_ != EditModeKind::None)
    return buffer_[index];
  RequireCurrentRow();
  return RowValues(current_, Freshness::Latest)[index];
}

void Recordset::Impl::SetField(std::string_view name, const Variant& value) {
  RequireUpdatable();
  const std::size_t index = FieldIndex(name);
  if (editMode_ == EditModeKind::None) {
    // Without an edit the call fails either way; this only lets a missing current row be reported
    // ahead of the missing Edit() or AddNew().
    RequireCurrentRow();
    throw Error(err::kUpdateWithoutAddNew);
  }
  if (!fields_[index].writable) {
    throw Error(err::kFieldNotUpdatable,
                "Field '" + fields_[index].name + "' can't be updated: the database sets it.");
  }
  // A conversion that throws leaves the old value and its flag as they were. The flag tells
  // Update() which fields to write.
  buffer_[index] = ConvertToField(value, fields_[index].kind);
  assigned_[index] = true;
}

std::vector<std::string> Recordset::Impl::FieldNames() const {
  std::vector<std::string> names;
  names.reserve(fields_.size());
  for (const FieldInfo& field : fields_)
    names.push_back(field.name);
  return names;
}

Recordset::Bookmark Recordset::Impl::GetBookmark() const {
  RequireCurrentRow();
  return KeyOf(current_);
}

// Every check comes before the first change of state, so a bookmark that fails leaves both the
// position and the edit as they were.
void Recordset::Impl::SetBookmark(Bookmark bookmark) {
  const auto entry = EntryOf(bookmark);
  if (!entry || !entries_.IsLive(*entry))
    throw Error(err::kRecordDeleted);
  RowValues(*entry, Freshness::Latest);  // 3167 when another connection deleted it
  DropEdit();
  StandOn(*entry);
  NotifyCurrentChanged();
}

std::int32_t Recordset::Impl::AbsolutePosition() const {
  if (!HasCurrentRow())
    return -1;
  return ToInt32(static_cast<std::int64_t>(entries_.PositionOf(current_)));
}

void Recordset::Impl::SetAbsolutePosition(std::int32_t position) {
  if (!HasPosition(position))
    throw Error(err::kNoCurrentRecord);
  DropEdit();
  // Deleted entries are skipped in the count: with entry 1 of 0 to 3 deleted, position 1 is entry
  // 2.
  StandOn(entries_.EntryAt(static_cast<std::size_t>(position)));
  NotifyCurrentChanged();
}

// Reads the stored row even while that row is being edited; the buffer's values show only through
// Field(). Freshness::Recent, not Latest as elsewhere, suits many calls in a row.
Variant Recordset::Impl::ValueAt(std::int32_t position, std::string_view name) const {
  const std::size_t index = FieldIndex(name);
  if (!HasPosition(position))
    throw Error(err::kNoCurrentRecord);
  return RowValues(entries_.EntryAt(static_cast<std::size_t>(position)), Freshness::Recent)[index];
}

std::size_t Recordset::Impl::FieldIndex(std::string_view name) const {
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    const std::string& candidate = fields_[i].name;
    // Case is ignored. The lengths must agree first, because strncasecmp compares only
    // `name.size()` characters and would accept a longer field name that merely begins with
    // `name`.
    if (candidate.size() == name.size() &&
        strncasecmp(candidate.data(), name.data(), name.size()) == 0) {
      return i;
    }
  }
  throw Error(err::kItemNotFound,
              "Item not found in this collection: no field '" + std::string(name) + "'.");
}

void Recordset::Impl::RequireCurrentRow() const {
  if (!HasCurrentRow())
    throw Error(err::kNoCurrentRecord);
}

void Recordset::Impl::RequireUpdatable() const {
  if (!Updatable())
    throw Error(err::kReadOnly);
}

void Recordset::Impl::DropEdit() {
  editMode_ = EditModeKind::None;
  buffer_.clear();
  assigned_.clear();
}

void Recordset::Impl::NotifyCurrentChanged() {
  if (observer_)
    observer_->CurrentChanged();
}

void Recordset::Impl::NotifyRowsChanged() {
  if (observer_)
    observer_->RowsChanged();
}

// The observer is given the row's position among the live rows, not its entry index; the two
// differ once an earlier row is deleted.
void Recordset::Impl::NotifyRowChanged(std::size_t entry) {
  if (observer_) {
    observer_->RowChanged(static_cast<std::int32_t>(entries_.PositionOf(entry)));
  }
}

// An observer's Closed() must not throw: an exception leaving a noexcept function ends the
// process.
void Recordset::Impl::NotifyClosed() noexcept {
  if (observer_)
    observer_->Closed();
}

}  // namespace platform
