#pragma once

#include <QProgressBar>

namespace platform {

// The progress bar control: Min, Max and Value as the platform has them. Setting Value
// outside [Min, Max], or Max not above Min, raises 380 (invalid property value) and leaves
// the bar as it was.
class ProgressBar : public QProgressBar {
  Q_OBJECT
 public:
  explicit ProgressBar(QWidget* parent = nullptr);

  void SetMin(int min);
  void SetMax(int max);
  void SetValue(int value);
  int Min() const { return minimum(); }
  int Max() const { return maximum(); }
  int Value() const { return value(); }
};

}  // namespace platform
