#pragma once

#include <QTableView>
#include <memory>
#include <vector>

#include "platform/toolkit/GridColumn.h"

namespace platform {

class DataControl;
class ElideMiddleDelegate;
class RecordsetModel;

// The data-bound grid: shows the rows of its data control's cursor in its columns. The
// grid's current row is the cursor's current row and the other way round; rows added,
// changed or deleted through the cursor show at once. Where allowed, a cell edit writes
// through the cursor (Edit, the value, Update), typing into the empty last row adds a row
// (AddNew, the value, Update), and the Delete key deletes the selected rows; a change the
// database refuses is cancelled (the row shows as stored) and reported in a message box
// (style 48) with the error's description. A closed or missing cursor shows no rows.
//
// Cells and headers use "MS Sans Serif" 8.25 pt (or the system's nearest sans serif). A text
// too long for its cell is cut (in the middle for a column that asks for it, else at its end),
// and the cell's tooltip shows the whole text.
class DBGrid : public QTableView {
  Q_OBJECT
 public:
  // How the lines between rows, and between columns, are drawn: a solid dark grey line
  // (RGB 128, 128, 128), or an inset line (a dark grey line with a white one after it, below
  // a row or right of a column), or none.
  enum class DividerStyle { None, DarkGreyLine, Inset };

  explicit DBGrid(QWidget* parent = nullptr);
  ~DBGrid() override;

  void SetDataSource(DataControl* source);
  DataControl* DataSource() const { return source_; }

  void SetColumns(std::vector<GridColumn> columns);
  int ColumnCount() const;
  const GridColumn& Column(int index) const;
  // Width in twips of a column (0-based); the user can resize every column, and the width
  // then follows. An index outside the columns raises 380.
  void SetColumnWidth(int index, int widthTwips);
  int ColumnWidth(int index) const;

  void SetAllowUpdate(bool allow);
  void SetAllowAddNew(bool allow);
  void SetAllowDelete(bool allow);
  // Record selectors: a narrow column left of the rows that marks the current row and the
  // new row, and selects whole rows when clicked.
  void SetRecordSelectors(bool shown);
  bool RecordSelectors() const;
  bool AllowUpdate() const;
  bool AllowAddNew() const;
  bool AllowDelete() const;

  // Both are dark grey lines until set.
  void SetRowDividerStyle(DividerStyle style);
  void SetColumnDividerStyle(DividerStyle style);
  DividerStyle RowDividerStyle() const { return rowDividers_; }
  DividerStyle ColumnDividerStyle() const { return columnDividers_; }

  // Redraws the grid from the cursor.
  void Refresh();

  // The text a cell shows (row and column 0-based, hidden columns counted), for tests and
  // accessibility; the empty new row is not counted.
  QString CellText(int row, int column) const;
  int RowCount() const;
  // Whether the empty new row is shown (AllowAddNew on an open, updatable cursor).
  bool HasNewRow() const;
  // The grid's current row (0-based; the new row is RowCount()), or -1.
  int CurrentRow() const;

 signals:
  // The user's edit gesture: a double click on a row.
  void DblClick();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void FollowCursor();
  void OnCurrentRowChanged(const QModelIndex& current);
  void OnSectionResized(int column, int oldSize, int newSize);
  void ApplyColumns();
  void DeleteSelectedRows();

  DataControl* source_ = nullptr;
  std::unique_ptr<RecordsetModel> model_;
  ElideMiddleDelegate* elideMiddle_;  // owned by the grid, shared by its middle-cut columns
  QMetaObject::Connection followConnection_;
  QMetaObject::Connection destroyedConnection_;
  int following_ = 0;  // >0: the view is being moved to the cursor's row, not the other way
  DividerStyle rowDividers_ = DividerStyle::DarkGreyLine;
  DividerStyle columnDividers_ = DividerStyle::DarkGreyLine;
};

}  // namespace platform
