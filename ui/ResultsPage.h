#pragma once

#include <QGroupBox>

namespace platform {
class DataControl;
class DBGrid;
}  // namespace platform

namespace quorrel {

class ResultsView;

// Page 4 of the main window, the frame "Results": the results grid DBGrid2, bound to the main
// window's Data2 over the log query, read-only in effect since Data2 opens a snapshot.
//
// The frame places its own child; the main window places the frame.
class ResultsPage : public QGroupBox {
  Q_OBJECT
 public:
  // `data2` must outlive the page; the grid follows its cursor.
  ResultsPage(platform::DataControl& data2, QWidget* parent);

  platform::DBGrid& DBGrid2() { return *grid_; }

  // What the main window's Clear Log button (and Esc) does, on any page once it is shown:
  // asks "Confim Record Delete" (stop icon, Yes and No) and on Yes deletes every log row and
  // refreshes `view`'s data control and grid, hidden or not. Failures are reported by the
  // deletion itself; on No nothing happens.
  void ClearLog(ResultsView& view);

 private:
  platform::DBGrid* grid_;
};

}  // namespace quorrel
