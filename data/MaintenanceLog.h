#pragma once

#include <string>

namespace quorrel {

class ResultsView;

// Appends one row to the log table tblLog of the control database, through a connection of
// its own that is released before it returns. The texts are written unchanged. A failure is
// shown in a message box titled "Add Log Entry" and never reaches the caller; the row is then
// not written.
void AddLogEntry(const std::string& fileName, const std::string& action,
                 const std::string& outcome);

// Deletes every row of tblLog, one at a time (rows deleted before a failure stay deleted),
// under the busy pointer, then refreshes the results view's data control and grid. A
// failure is shown in a message box titled "Clear Log" and never reaches the caller.
void ClearLogTable(ResultsView& view);

}  // namespace quorrel
