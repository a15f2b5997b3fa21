#pragma once

#include <cstdint>

namespace platform {

// Told of every change of a Recordset, whoever made it, so that a bound grid can follow the
// cursor. Called synchronously, after the change has taken effect; an observer must not
// throw.
class RecordsetObserver {
 public:
  virtual ~RecordsetObserver() = default;
  // The current row moved (or there is no current row any more).
  virtual void CurrentChanged() {}
  // The row at `position` (0-based, in the order of the rows shown) changed its values.
  virtual void RowChanged(std::int32_t position) { (void)position; }
  // Rows were added or deleted; positions may have shifted.
  virtual void RowsChanged() {}
  // The recordset was closed.
  virtual void Closed() {}
};

}  // namespace platform
