#pragma once

#include <QAbstractTableModel>
#include <QPointer>
#include <unordered_map>
#include <vector>

#include "platform/core/Variant.h"
#include "platform/toolkit/GridColumn.h"

namespace platform {

class DataControl;
class Recordset;

// The rows of a data control's cursor as a Qt table model, for DBGrid. Row r is the
// cursor's row at position r; with AllowAddNew on an updatable cursor one more row, empty,
// follows the last (the new row). Columns are the grid's columns, hidden ones included.
//
// Values are read by position (Recordset::ValueAt), a row at a time, and kept until the
// cursor announces a change of that row (RowChanged) or of the rows (RowsChanged, a new
// cursor, a close) or until Reload(): a repaint reads nothing from the database. A value
// that cannot be read shows as "#Deleted" (the row was deleted by another connection) or
// "#Error".
//
// Edits go through the cursor: a cell of a stored row by Edit, SetField, Update; a cell of
// the new row by AddNew, SetField, Update, after which the new row is the cursor's current
// row. A refused change is cancelled (CancelUpdate) and reported in a message box, style
// 48, with the error's description; the cell then shows what is stored.
class RecordsetModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  explicit RecordsetModel(QObject* parent = nullptr);
  ~RecordsetModel() override;

  // Follows `source`'s cursor (nullptr: no rows).
  void SetSource(DataControl* source);
  void SetColumns(std::vector<GridColumn> columns);
  const std::vector<GridColumn>& Columns() const { return columns_; }
  void SetColumnWidthTwips(int column, int widthTwips);

  void SetAllowUpdate(bool allow);
  void SetAllowAddNew(bool allow);
  void SetAllowDelete(bool allow) { allowDelete_ = allow; }
  bool AllowUpdate() const { return allowUpdate_; }
  bool AllowAddNew() const { return allowAddNew_; }
  bool AllowDelete() const { return allowDelete_; }

  // Reads the rows afresh: the row count and, as they are shown, the values.
  void Reload();

  // The stored rows, the new row not counted; 0 without an open cursor.
  int RecordCount() const { return recordCount_; }
  bool IsNewRow(int row) const { return HasNewRow() && row == recordCount_; }
  QString CellText(int row, int column) const;

  // True while the model handles a change announced by the cursor. The cursor is then in
  // the middle of an operation and must not be moved or changed: what the view does in
  // reaction (its current index moving with removed rows) is no choice of the user's.
  bool InNotification() const { return notifying_ > 0; }

  // The cursor's current position (-1: none, or no open cursor).
  int CursorPosition() const;
  // Makes stored row `row` the cursor's current row; a refusal is reported (style 48).
  void MoveCursorTo(int row);
  // Deletes stored rows through the cursor, each made current and deleted, from the last
  // to the first. Stops at the first refusal, which is reported (style 48). Afterwards the
  // row that followed the first deleted one is current (the last row when none follows).
  void DeleteRows(std::vector<int> rows);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

 private:
  struct Cell {
    Variant value;
    bool failed = false;
    bool deleted = false;
  };

  Recordset* OpenCursor() const;
  bool Updatable() const;
  bool HasNewRow() const;
  const std::vector<Cell>& Row(int row) const;
  void OnCurrentChanged();
  void OnRowChanged(int position);
  void OnRowsChanged();
  void OnCursorReplaced();
  bool WriteCell(int row, const GridColumn& column, const Variant& value);
  void Report(const std::string& description) const;

  QPointer<DataControl> source_;
  std::vector<QMetaObject::Connection> connections_;
  std::vector<GridColumn> columns_;
  bool allowUpdate_ = true;
  bool allowAddNew_ = false;
  bool allowDelete_ = false;
  int recordCount_ = 0;
  bool hadNewRow_ = false;
  int markedRow_ = -1;         // the row whose record selector shows the current-row mark
  bool writing_ = false;       // a change of ours is under way (see setData)
  int notifying_ = 0;          // depth of cursor announcements being handled
  int expectedInsertAt_ = -1;  // a row we are adding shows up here
  int expectedRemoveAt_ = -1;  // a row we are deleting disappears from here
  mutable std::unordered_map<int, std::vector<Cell>> cache_;
};

}  // namespace platform
