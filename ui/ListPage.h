#pragma once

#include <QGroupBox>
#include <array>

#include "ui/ControlArray.h"

class QPushButton;

namespace platform {
class CommonDialog;
class DataControl;
class DBGrid;
}  // namespace platform

namespace quorrel {

// Page 2 of the main window, the frame "FrameSelectFiles" captioned "Database Names": the
// list grid DBGrid1, bound to the main window's Data1 over tblFiles, and the control array
// cmdAdd(0) "&Add", cmdAdd(1) "Delete", cmdAdd(2) "Edit", whose clicks all reach
// AddButtonClick with the element's index. Add and Edit open the entry dialog (frmAddItem) of
// the window the page lies in; a double click on a row of the grid is Edit too. Editing in
// the grid itself (cells, the new row, the Delete key) writes through Data1 with no code here.
//
// The frame places its own children; the main window places the frame.
class ListPage : public QGroupBox {
  Q_OBJECT
 public:
  // `data1` and `commonDialog1` are the main window's and must outlive the page; the grid
  // follows Data1's cursor, and the entry dialog picks files through `commonDialog1`.
  ListPage(platform::DataControl& data1, platform::CommonDialog& commonDialog1, QWidget* parent);

  platform::DBGrid& DBGrid1() { return *grid_; }
  // Element `index` (0 to 2) of the cmdAdd control array.
  QPushButton& cmdAdd(int index) { return ControlAt(buttons_, index); }

  // The one click handler of the cmdAdd array: 0 Add, 1 Delete, 2 Edit; any other index does
  // nothing.
  //
  // Add shows the entry dialog (a new one in add mode, or the open one as it is). Edit shows
  // it and loads Data1's current row into it; a row that cannot be loaded is reported by the
  // dialog, which stays open. Delete asks "Confirm Delete" and on Yes deletes Data1's current
  // row and moves to the next one (past the end after the last row, so that no row is
  // current); a delete that fails (an empty list, a closed cursor) is reported as "Error:"
  // and its description, and the list stays as it was.
  void AddButtonClick(int index);

  // The grid's edit gesture, a double click on a row: what Edit does.
  void EditGesture();

 private:
  void ShowEntryDialog(bool loadCurrentRow);
  void DeleteCurrentRow();

  platform::DataControl& data1_;
  platform::CommonDialog& commonDialog1_;
  platform::DBGrid* grid_;
  std::array<QPushButton*, 3> buttons_{};
};

}  // namespace quorrel
