#pragma once

#include <string>

class QLabel;

namespace platform {
class DataControl;
class Picture;
class ProgressBar;
}  // namespace platform

namespace quorrel {

// The controls of the main window that the maintenance run drives, by their names.
class RunWindow {
 public:
  virtual ~RunWindow() = default;
  virtual platform::DataControl& Data1() = 0;
  virtual platform::ProgressBar& ProgressBar1() = 0;
  virtual QLabel& Label4() = 0;
  virtual platform::Picture& Start() = 0;
  virtual platform::Picture& Finish() = 0;

  // Told of every step text the run sets, when it sets it (" " at the move to the next row
  // included). The main window shows none of it; an unattended run reports it as progress.
  virtual void StepTextChanged(const std::string& /*stepText*/) {}
};

}  // namespace quorrel
