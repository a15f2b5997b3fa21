#pragma once

#include <QLabel>
#include <QWidget>
#include <functional>
#include <string>

#include "platform/toolkit/DataControl.h"
#include "platform/toolkit/Picture.h"
#include "platform/toolkit/ProgressBar.h"
#include "run/RunWindow.h"

namespace quorrel {

// The controls the maintenance run drives, in a window that is never shown: the run works on
// them exactly as on the main window's, and an unattended run watches them for its progress.
class HiddenRunWindow : public QWidget, public RunWindow {
 public:
  HiddenRunWindow();

  platform::DataControl& Data1() override { return data1_; }
  platform::ProgressBar& ProgressBar1() override { return progressBar1_; }
  QLabel& Label4() override { return label4_; }
  platform::Picture& Start() override { return start_; }
  platform::Picture& Finish() override { return finish_; }

  void StepTextChanged(const std::string& stepText) override;

  // Called with every step text the run sets.
  void OnStepText(std::function<void(const std::string&)> hook) { onStepText_ = std::move(hook); }
  // Called when the run moves the progress bar to a row's ordinal (1 and up): the run has
  // begun that row's work.
  void OnRowStarted(std::function<void(int)> hook) { onRowStarted_ = std::move(hook); }

 private:
  platform::DataControl data1_{this};
  platform::ProgressBar progressBar1_{this};
  QLabel label4_{this};
  platform::Picture start_{this};
  platform::Picture finish_{this};
  std::function<void(const std::string&)> onStepText_;
  std::function<void(int)> onRowStarted_;
};

}  // namespace quorrel
