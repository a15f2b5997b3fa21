#pragma once

#include <cstdio>
#include <string>

namespace quorrel {

// Shows on stderr which file and step an unattended run is at: a bar redrawn in place on a
// terminal, plain lines otherwise (a log, a pipe, a journal), so that a timer's output reads
// as a record of the run. Messages of the run (its message boxes) go through Message(), which
// keeps them off the bar's line.
class ProgressReport {
 public:
  // `terminal`: draw the bar (stderr is a terminal); plain lines otherwise.
  ProgressReport(std::FILE* out, bool terminal);
  ~ProgressReport();
  ProgressReport(const ProgressReport&) = delete;
  ProgressReport& operator=(const ProgressReport&) = delete;

  // The run is at row `index` of `rows` (counted from 1), listed as `name`.
  void FileStarted(int index, int rows, const std::string& name);
  // The run's status line ("Repairing: ...", "Compacting: ...").
  void Status(const std::string& text);
  // The run's step text ("Copying ...", ...); a blank step text shows nothing.
  void Step(const std::string& text);
  // A line of its own, the bar put back under it.
  void Message(const std::string& line);
  // The run is over: the bar's line is cleared.
  void Finished();

 private:
  void Draw();
  void ClearBar();

  std::FILE* out_;
  bool terminal_;
  bool barShown_ = false;
  int index_ = 0;
  int rows_ = 0;
  std::string text_;
};

}  // namespace quorrel
