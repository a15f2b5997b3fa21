#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quorrel {

// The rows a run appends to tblLog, read back so that an unattended run can tell each file's
// outcome from what the run itself logged. Reads only, on a read-only connection of its own
// per call, so that nothing here can add to or change the log.
class RunLog {
 public:
  struct Row {
    std::int64_t rowid = 0;
    std::string fileName;
    std::string action;
    std::string outcome;
  };

  // `controlDatabase` in drive form.
  explicit RunLog(const std::string& controlDatabase);

  // The rowid of the last row written so far (0 for an empty log). Throws platform::Error.
  std::int64_t LastRowId() const;
  // The rows after `rowid`, in the order they were written. Throws platform::Error.
  std::vector<Row> RowsAfter(std::int64_t rowid) const;

 private:
  std::string controlDatabase_;
};

}  // namespace quorrel
