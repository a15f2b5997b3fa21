#include "tools/run/HiddenRunWindow.h"

namespace quorrel {

HiddenRunWindow::HiddenRunWindow() {
  data1_.setObjectName("Data1");
  progressBar1_.setObjectName("ProgressBar1");
  label4_.setObjectName("Label4");
  start_.setObjectName("Start");
  finish_.setObjectName("Finish");
  finish_.setVisible(false);
  // The run sets the bar to a row's ordinal when it begins that row's work, and to 0 only at
  // its end; an ordinal is set once per run, so every change above 0 is a new row.
  connect(&progressBar1_, &QProgressBar::valueChanged, this, [this](int value) {
    if (value >= 1 && onRowStarted_)
      onRowStarted_(value);
  });
}

void HiddenRunWindow::StepTextChanged(const std::string& stepText) {
  if (onStepText_)
    onStepText_(stepText);
}

}  // namespace quorrel
