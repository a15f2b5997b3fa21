#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Variant.h"
#include "platform/engine/RecordsetType.h"

namespace platform {

class RecordsetObserver;

// A cursor over the rows of a table or query. A move-only handle: moving it leaves the
// source closed; destroying an open one closes it (never throwing).
//
// Rules callers rely on:
// - A new cursor stands on its first row, or at EOF when there are none.
// - Eof() is true once past the last row, Bof() before the first; then there is no current
//   row, and reading or changing a field raises 3021.
// - Delete() removes the current row at once; until the next move there is no current row
//   (3021). MoveNext() then reaches the row after the deleted one; deleting the last row and
//   moving next gives EOF.
// - AddNew()/Edit() start a change in an edit buffer; Update() stores it, CancelUpdate()
//   drops it. Update() without either raises 3020. A failed Update() leaves the buffer as it
//   was, so that the caller can correct it or cancel.
// - After Update() of an AddNew(), the new row is the last row of a dynaset and the current
//   row is the one that was current before AddNew().
// - A snapshot refuses every change with 3027 and shows the rows as they were at opening.
// - A closed cursor raises 3420 on any use but IsOpen(), Close() included (closing twice is
//   an error, as on the platform); the destructor closes quietly.
// - Field values: a Yes/No field reads as Boolean, a date field as Date, an empty field as
//   Null; an unknown field name raises 3265. A value written to a field is converted to the
//   field's kind (13 when it cannot be); the counter is the database's to set (3164).
// - MoveFirst()/MoveLast() without rows, MoveNext() at EOF and MovePrevious() at BOF raise
//   3021. A move of any kind drops a change under way, as CancelUpdate() would.
// - A dynaset's rows are those whose keys were in the table at opening: rows other
//   connections add later are not shown; a row another connection deleted reads as 3167
//   (also for Edit, Delete and a bookmark) once the cursor has read its key. The keys are
//   read as the cursor needs them, so that opening costs the same on any table; a row
//   deleted elsewhere before the cursor reached its key is not shown at all. RecordCount()
//   is exact at once, no MoveLast() needed (it reads the keys not read yet).
class Recordset {
 public:
  class Impl;
  using Bookmark = std::int64_t;
  enum class EditModeKind { None, Edit, AddNew };

  Recordset() noexcept;  // closed
  explicit Recordset(std::unique_ptr<Impl> impl);
  Recordset(Recordset&&) noexcept;
  Recordset& operator=(Recordset&&) noexcept;
  ~Recordset();

  bool IsOpen() const noexcept;
  RecordsetType Type() const;
  bool Updatable() const;

  bool Eof() const;
  bool Bof() const;
  void MoveFirst();
  void MoveLast();
  void MoveNext();
  void MovePrevious();
  // The number of rows, deleted ones not counted.
  std::int32_t RecordCount() const;

  void AddNew();
  void Edit();
  void Update();
  void CancelUpdate();
  void Delete();
  void Close();
  EditModeKind EditMode() const;

  // The current row's value (or the edit buffer's, while a change is under way).
  Variant Field(std::string_view name) const;
  void SetField(std::string_view name, const Variant& value);
  // Field names in the order of the source's columns.
  std::vector<std::string> FieldNames() const;

  // The current row's bookmark (its key); 3021 without a current row. Moving to a bookmark
  // whose row was deleted raises 3167.
  Bookmark GetBookmark() const;
  void SetBookmark(Bookmark bookmark);

  // Positions count the rows that are not deleted, from 0. AbsolutePosition() is -1 without
  // a current row; SetAbsolutePosition() to a position out of range raises 3021.
  std::int32_t AbsolutePosition() const;
  void SetAbsolutePosition(std::int32_t position);
  // A row's value by position, without moving the cursor. For a grid that reads every
  // visible cell: it shows every change made through this cursor's connection at once, and
  // another connection's commits within kValueRefreshInterval (Field() of the current row
  // shows them at once).
  Variant ValueAt(std::int32_t position, std::string_view name) const;
  static constexpr std::chrono::milliseconds kValueRefreshInterval{10};

  // At most one observer; nullptr removes it.
  void SetObserver(RecordsetObserver* observer);

 private:
  Impl& Checked() const;  // 3420 when closed
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform
