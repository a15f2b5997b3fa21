#pragma once

#include <QGroupBox>
#include <array>

class QPushButton;

namespace platform {
class DataControl;
class DBGrid;
}  // namespace platform

namespace quorrel {

// Page 2 of the main window, the frame "FrameSelectFiles" captioned "Database Names": the
// list grid DBGrid1, bound to the main window's Data1 over tblFiles, and the control array
// cmdAdd(0) "&Add", cmdAdd(1) "Delete", cmdAdd(2) "Edit", whose clicks all reach
// AddButtonClick with the element's index.
//
// The frame places its own children; the main window places the frame.
class ListPage : public QGroupBox {
  Q_OBJECT
 public:
  // `data1` must outlive the page; the grid follows its cursor.
  ListPage(platform::DataControl& data1, QWidget* parent);

  platform::DBGrid& DBGrid1() { return *grid_; }
  // Element `index` (0 to 2) of the cmdAdd control array.
  QPushButton& cmdAdd(int index) { return *buttons_.at(index); }

  // The one click handler of the cmdAdd array. Add, Delete and Edit are not built yet:
  // every index is accepted and nothing happens.
  void AddButtonClick(int index);

 private:
  platform::DBGrid* grid_;
  std::array<QPushButton*, 3> buttons_{};
};

}  // namespace quorrel
