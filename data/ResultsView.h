#pragma once

namespace platform {
class DataControl;
class DBGrid;
}  // namespace platform

namespace quorrel {

// The main window's results page as the log operations reach it: the data control bound to
// the log query and the grid that shows it.
class ResultsView {
 public:
  virtual ~ResultsView() = default;
  virtual platform::DataControl& Data2() = 0;
  virtual platform::DBGrid& DBGrid2() = 0;
};

}  // namespace quorrel
