#pragma once

#include <ostream>
#include <string>

namespace quorrel {

class ProgressReport;
class TerminalMessageBoxes;

// quorrel-run without --check: the window's maintenance run (GoToWork) over a hidden window of
// its own, then a report of what it did to each listed file, from the rows the run logged and
// the sizes on disk before and after.
class UnattendedRun {
 public:
  // `out` takes the report (text, or a JSON object a line with `json`); progress and the
  // run's messages go to `progress`. The program session must be in place.
  UnattendedRun(std::ostream& out, bool json, ProgressReport& progress,
                const TerminalMessageBoxes& boxes);

  // Runs and reports; returns the exit status: 0 when the run counted no error, 1 when it
  // counted some, 2 when it could not begin (the list unreadable, the confirmation declined),
  // in which case nothing was touched.
  int Execute(const std::string& controlDatabase);

 private:
  std::ostream& out_;
  bool json_;
  ProgressReport& progress_;
  const TerminalMessageBoxes& boxes_;
};

}  // namespace quorrel
