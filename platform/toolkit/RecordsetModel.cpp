/*
 * Presents a data control's recordset as a Qt table, reading cells by row position on demand and
 * keeping them in a row cache. Edits and deletions go through the source's cursor, and the stored
 * row count follows only when the source's signals arrive. A writer therefore sets
 * expectedInsertAt_ or expectedRemoveAt_ before it changes the cursor, so that OnRowsChanged can
 * announce a single row instead of a reset. Cursor moves and writes are refused while
 * InNotification() holds.
 */
#include "platform/toolkit/RecordsetModel.h"

#include <algorithm>

#include "platform/core/Error.h"
#include "platform/core/ErrorNumber.h"
#include "platform/engine/Recordset.h"
#include "platform/toolkit/DataControl.h"
#include "platform/toolkit/DepthScope.h"
#include "platform/toolkit/GridFormat.h"
#include "platform/toolkit/MessageBox.h"

namespace platform {

namespace {

// Rows kept in memory at most; past it the cache starts afresh (values are read again as
// they are shown), so that a long log shown once does not stay in memory.
constexpr std::size_t kCachedRowsLimit = 4096;

constexpr const char* kCurrentRowMark = "\u25B6";  // the record selector of the current row
constexpr const char* kNewRowMark = "*";

// The kinds that General alignment sets to the right; booleans and dates count as numbers here.
bool IsNumeric(Variant::Kind kind) {
  return kind == Variant::Kind::Boolean || kind == Variant::Kind::Integer ||
         kind == Variant::Kind::Long || kind == Variant::Kind::Double ||
         kind == Variant::Kind::Date;
}

// Sets a flag for the life of a scope.
class FlagScope {
 public:
  explicit FlagScope(bool& flag) : flag_(flag) { flag_ = true; }
  // Clears the flag rather than restoring its earlier value, so two scopes on the same flag must
  // not nest.
  ~FlagScope() { flag_ = false; }
  FlagScope(const FlagScope&) = delete;
  FlagScope& operator=(const FlagScope&) = delete;

 private:
  bool& flag_;
};

}  // namespace

RecordsetModel::RecordsetModel(QObject* parent) : QAbstractTableModel(parent) {}

// Disconnects while the members still exist; QObject's own destructor would do so only after they
// are gone.
RecordsetModel::~RecordsetModel() {
  for (const QMetaObject::Connection& connection : connections_)
    disconnect(connection);
}

// The old connections go first, so that setting the same source twice does not run each handler
// twice. A null source is allowed and leaves the model without rows.
void RecordsetModel::SetSource(DataControl* source) {
  for (const QMetaObject::Connection& connection : connections_)
    disconnect(connection);
  connections_.clear();
  source_ = source;
  if (source != nullptr) {
    connections_ = {
        connect(source, &DataControl::Reopened, this, &RecordsetModel::OnCursorReplaced),
        connect(source, &DataControl::Closed, this, &RecordsetModel::OnCursorReplaced),
        connect(source, &DataControl::RowsChanged, this, &RecordsetModel::OnRowsChanged),
        connect(source, &DataControl::RowChanged, this, &RecordsetModel::OnRowChanged),
        connect(source, &DataControl::CurrentChanged, this, &RecordsetModel::OnCurrentChanged),
        // A widget announces its destruction after its own members are gone, so the
        // source must not be read any more: forget it first, then show no rows.
        connect(source, &QObject::destroyed, this,
                [this]() {
                  source_.clear();
                  OnCursorReplaced();
                }),
    };
  }
  OnCursorReplaced();
}

// A cached row holds one cell per column, in column order, so the cache must go together with the
// old columns.
void RecordsetModel::SetColumns(std::vector<GridColumn> columns) {
  beginResetModel();
  columns_ = std::move(columns);
  cache_.clear();
  endResetModel();
}

void RecordsetModel::SetColumnWidthTwips(int column, int widthTwips) {
  if (column < 0 || column >= static_cast<int>(columns_.size())) {
    throw Error(err::kInvalidPropertyValue);
  }
  columns_[static_cast<std::size_t>(column)].widthTwips = widthTwips;
}

void RecordsetModel::SetAllowUpdate(bool allow) {
  allowUpdate_ = allow;
  if (rowCount() > 0)
    emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

// The extra row at the bottom may appear or vanish, so the model is reset, whereas SetAllowUpdate
// only has to announce changed cells.
void RecordsetModel::SetAllowAddNew(bool allow) {
  allowAddNew_ = allow;
  Reload();
}

// Gives nullptr when the source is gone, has no recordset or has a closed one. Callers ask again
// each time instead of keeping the pointer, since the source may replace or close its cursor.
Recordset* RecordsetModel::OpenCursor() const {
  if (source_.isNull() || !source_->HasRecordset())
    return nullptr;
  Recordset& cursor = source_->Recordset();
  return cursor.IsOpen() ? &cursor : nullptr;
}

bool RecordsetModel::Updatable() const {
  const Recordset* cursor = OpenCursor();
  return cursor != nullptr && cursor->Updatable();
}

// Answers with the state taken at the last reset, not the cursor's present one, so that it agrees
// with the row count the views were given.
bool RecordsetModel::HasNewRow() const {
  return hadNewRow_;
}

void RecordsetModel::Reload() {
  OnCursorReplaced();
}

void RecordsetModel::OnCursorReplaced() {
  const DepthScope notifying(notifying_);
  beginResetModel();
  cache_.clear();
  const Recordset* cursor = OpenCursor();
  recordCount_ = cursor != nullptr ? cursor->RecordCount() : 0;
  hadNewRow_ = allowAddNew_ && Updatable();
  markedRow_ = CursorPosition();
  // A replaced cursor makes any awaited insert or removal meaningless; left set, it could be
  // matched to an unrelated change later.
  expectedInsertAt_ = expectedRemoveAt_ = -1;
  endResetModel();
}

void RecordsetModel::OnRowsChanged() {
  const DepthScope notifying(notifying_);
  cache_.clear();
  const Recordset* cursor = OpenCursor();
  const int count = cursor != nullptr ? cursor->RecordCount() : 0;
  // Our own change, one row added or removed where we expect it: the view keeps its place
  // and its selection. Anyone else's: the rows may have shifted anywhere, so start afresh.
  if (expectedInsertAt_ >= 0 && count == recordCount_ + 1) {
    beginInsertRows(QModelIndex(), expectedInsertAt_, expectedInsertAt_);
    recordCount_ = count;
    endInsertRows();
  } else if (expectedRemoveAt_ >= 0 && count == recordCount_ - 1) {
    beginRemoveRows(QModelIndex(), expectedRemoveAt_, expectedRemoveAt_);
    recordCount_ = count;
    // Deleting row 4 of 5 leaves 4 records, so a mark on 4 no longer names a record and is
    // dropped.
    if (markedRow_ >= recordCount_)
      markedRow_ = -1;
    endRemoveRows();
  } else {
    beginResetModel();
    recordCount_ = count;
    markedRow_ = CursorPosition();
    endResetModel();
  }
  expectedInsertAt_ = expectedRemoveAt_ = -1;
}

void RecordsetModel::OnRowChanged(int position) {
  const DepthScope notifying(notifying_);
  // The row is forgotten before the views are told, because they read it again in answer to the
  // signal.
  cache_.erase(position);
  if (position >= 0 && position < recordCount_ && columnCount() > 0) {
    emit dataChanged(index(position, 0), index(position, columnCount() - 1));
  }
}

void RecordsetModel::OnCurrentChanged() {
  const DepthScope notifying(notifying_);
  const int previous = markedRow_;
  markedRow_ = CursorPosition();
  if (previous == markedRow_)
    return;
  const int last = rowCount() - 1;
  // Only the headers that lose or gain the mark are announced: a move from row 2 to row 5 redraws
  // 2 and 5. A position of -1 means no current row and is skipped.
  for (const int row : {previous, markedRow_}) {
    if (row >= 0 && row <= last)
      emit headerDataChanged(Qt::Vertical, row, row);
  }
}

int RecordsetModel::CursorPosition() const {
  const Recordset* cursor = OpenCursor();
  return cursor != nullptr ? cursor->AbsolutePosition() : -1;
}

void RecordsetModel::Report(const std::string& description) const {
  MsgBox(description, msgbox::kExclamation);
}

// The new-record row lies at index recordCount_ and fails the range check, so going to it leaves
// the cursor where it is.
void RecordsetModel::MoveCursorTo(int row) {
  Recordset* cursor = OpenCursor();
  if (cursor == nullptr || InNotification() || row < 0 || row >= recordCount_)
    return;
  try {
    if (cursor->AbsolutePosition() != row)
      cursor->SetAbsolutePosition(row);
  } catch (const Error& error) {
    Report(error.Description());
  }
}

void RecordsetModel::DeleteRows(std::vector<int> rows) {
  Recordset* cursor = OpenCursor();
  if (cursor == nullptr || InNotification())
    return;
  rows.erase(std::remove_if(rows.begin(), rows.end(),
                            [this](int row) { return row < 0 || row >= recordCount_; }),
             rows.end());
  if (rows.empty())
    return;
  // Rows are deleted from the bottom up, so that a removal does not shift those still waiting. For
  // example, {2, 5, 5, 3} becomes 5, 3, 2, and the last entry is the topmost deleted row. Sorting
  // also brings duplicates together, which std::unique needs.
  std::sort(rows.begin(), rows.end(), std::greater<>());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  const int first = rows.back();
  try {
    for (const int row : rows) {
      if (cursor->AbsolutePosition() != row)
        cursor->SetAbsolutePosition(row);
      // Set again for each row, because OnRowsChanged clears it after each change it handles.
      expectedRemoveAt_ = row;
      cursor->Delete();
    }
  } catch (const Error& error) {
    // Drops the expectation, so that a later removal by someone else is not taken for this one.
    // Rows deleted before the error are not brought back here.
    expectedRemoveAt_ = -1;
    Report(error.Description());
  }
  // The cursor has no current row after a delete; the grid goes on at the row that took
  // the first deleted row's place.
  if (recordCount_ > 0 && cursor->IsOpen() && cursor->AbsolutePosition() < 0) {
    try {
      // Deleting rows 8 and 9 of 10 leaves 8 records, so the cursor goes to 7, the last one,
      // instead of 8.
      cursor->SetAbsolutePosition(std::min(first, recordCount_ - 1));
    } catch (const Error& error) {
      Report(error.Description());
    }
  }
}

// Reads a whole row on first use. An error is recorded in its own cell, so the other columns still
// show their values, and unbound columns keep an empty cell. The returned reference holds only
// until the cache drops the row, so use it before anything that may clear the cache.
const std::vector<RecordsetModel::Cell>& RecordsetModel::Row(int row) const {
  const auto found = cache_.find(row);
  if (found != cache_.end())
    return found->second;
  if (cache_.size() >= kCachedRowsLimit)
    cache_.clear();
  std::vector<Cell> cells(columns_.size());
  const Recordset* cursor = OpenCursor();
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    if (cursor == nullptr || columns_[i].dataField.empty())
      continue;
    try {
      cells[i].value = cursor->ValueAt(row, columns_[i].dataField);
    } catch (const Error& error) {
      cells[i].failed = true;
      cells[i].deleted = error.Number() == err::kRecordDeleted;
    }
  }
  return cache_.emplace(row, std::move(cells)).first->second;
}

// The new-record row is outside the range tested here and so gives empty text without reading the
// cursor.
QString RecordsetModel::CellText(int row, int column) const {
  if (row < 0 || row >= recordCount_ || column < 0 || column >= static_cast<int>(columns_.size())) {
    return {};
  }
  const Cell& cell = Row(row)[static_cast<std::size_t>(column)];
  if (cell.failed)
    return cell.deleted ? "#Deleted" : "#Error";
  return FormatCell(cell.value, columns_[static_cast<std::size_t>(column)]);
}

// A table's cells have no children, so a valid parent has no rows. Otherwise 5 records with a
// new-record row give 6.
int RecordsetModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid())
    return 0;
  return recordCount_ + (hadNewRow_ ? 1 : 0);
}

int RecordsetModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant RecordsetModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) {
    return {};
  }
  const GridColumn& column = columns_[static_cast<std::size_t>(index.column())];
  switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
      return CellText(index.row(), index.column());
    case Qt::ToolTipRole: {
      // The whole text, for a cell too narrow to show it; an empty cell has none.
      const QString text = CellText(index.row(), index.column());
      return text.isEmpty() ? QVariant() : QVariant(text);
    }
    case Qt::TextAlignmentRole: {
      Qt::Alignment horizontal = Qt::AlignLeft;
      switch (column.alignment) {
        case GridColumn::Alignment::Left:
          break;
        case GridColumn::Alignment::Right:
          horizontal = Qt::AlignRight;
          break;
        case GridColumn::Alignment::Center:
          horizontal = Qt::AlignHCenter;
          break;
        case GridColumn::Alignment::General:
          // The new-record row has no value to judge by and must not be fetched through Row, so it
          // stays on the left.
          if (index.row() < recordCount_) {
            const Cell& cell = Row(index.row())[static_cast<std::size_t>(index.column())];
            if (!cell.failed && IsNumeric(cell.value.GetKind()))
              horizontal = Qt::AlignRight;
          }
          break;
      }
      return QVariant::fromValue(horizontal | Qt::AlignVCenter);
    }
    default:
      return {};
  }
}

QVariant RecordsetModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal) {
    if (role == Qt::DisplayRole && section >= 0 && section < columnCount()) {
      return QString::fromStdString(columns_[static_cast<std::size_t>(section)].caption);
    }
    if (role == Qt::TextAlignmentRole) {
      return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    }
    return {};
  }
  if (role == Qt::DisplayRole) {
    if (IsNewRow(section))
      return QString(kNewRowMark);
    if (section == markedRow_)
      return QString::fromUtf8(kCurrentRowMark);
    return QString();
  }
  if (role == Qt::TextAlignmentRole)
    return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
  return {};
}

Qt::ItemFlags RecordsetModel::flags(const QModelIndex& index) const {
  if (!index.isValid())
    return Qt::NoItemFlags;
  Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  const GridColumn& column = columns_[static_cast<std::size_t>(index.column())];
  const bool bound = !column.dataField.empty();
  // The two permissions are separate, so a grid may accept new records while its existing ones
  // stay locked. An unbound column is not editable in either case.
  const bool writable = IsNewRow(index.row()) ? allowAddNew_ : allowUpdate_;
  if (bound && writable && Updatable())
    flags |= Qt::ItemIsEditable;
  return flags;
}

bool RecordsetModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  // A change of ours is under way: a message box it opened takes the focus, and the
  // editor's delegate commits once more on losing it. That second commit is not a new edit.
  if (role != Qt::EditRole || writing_ || !index.isValid())
    return false;
  if (!(flags(index) & Qt::ItemIsEditable))
    return false;
  const QString text = value.toString();
  const bool newRow = IsNewRow(index.row());
  // Leaving an editor without a change counts as success and writes nothing. The comparison is
  // with the shown text, so a value whose format shows less than is stored is not overwritten by
  // its own display.
  if (!newRow && text == CellText(index.row(), index.column()))
    return true;
  if (newRow && text.isEmpty())
    return true;  // nothing typed: no row to add
  const GridColumn& column = columns_[static_cast<std::size_t>(index.column())];
  return WriteCell(index.row(), column, ParseCell(text, column));
}

bool RecordsetModel::WriteCell(int row, const GridColumn& column, const Variant& value) {
  Recordset* cursor = OpenCursor();
  if (cursor == nullptr || InNotification())
    return false;
  // Declared outside the try block, so that the flag still holds while Report shows its box in the
  // catch block and setData can turn away the second commit.
  const FlagScope writing(writing_);
  try {
    if (IsNewRow(row)) {
      // The added record takes the place of the new-record row, which is the index just past the
      // last record.
      expectedInsertAt_ = recordCount_;
      cursor->AddNew();
      cursor->SetField(column.dataField, value);
      cursor->Update();
      // The added row is the dynaset's last; it becomes current, as it is where the user is.
      cursor->MoveLast();
    } else {
      if (cursor->AbsolutePosition() != row)
        cursor->SetAbsolutePosition(row);
      cursor->Edit();
      cursor->SetField(column.dataField, value);
      cursor->Update();
    }
    return true;
  } catch (const Error& error) {
    expectedInsertAt_ = -1;
    // An error may leave the cursor in the middle of an edit or an addition; that is cancelled
    // before the message box opens.
    if (cursor->IsOpen() && cursor->EditMode() != Recordset::EditModeKind::None) {
      cursor->CancelUpdate();
    }
    // Makes the views read the stored value again in place of the rejected text. For the
    // new-record row the index is past the records, so nothing is announced.
    OnRowChanged(row);
    Report(error.Description());
    return false;
  }
}

}  // namespace platform
