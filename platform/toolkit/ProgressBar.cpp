#include "platform/toolkit/ProgressBar.h"

#include <algorithm>

#include "platform/core/Error.h"
#include "platform/core/ErrorNumber.h"

namespace platform {

// QProgressBar resets a value that falls outside a new range to "no progress" (minimum - 1);
// the platform's bar instead keeps a value that lies in [Min, Max] at all times, so a new
// range moves the value into it.
ProgressBar::ProgressBar(QWidget* parent) : QProgressBar(parent) {
  setTextVisible(false);
  setRange(0, 100);
  QProgressBar::setValue(0);
}

void ProgressBar::SetMin(int min) {
  if (min >= maximum())
    throw Error(err::kInvalidPropertyValue);
  const int kept = std::clamp(value(), min, maximum());
  setRange(min, maximum());
  QProgressBar::setValue(kept);
}

void ProgressBar::SetMax(int max) {
  if (max <= minimum())
    throw Error(err::kInvalidPropertyValue);
  const int kept = std::clamp(value(), minimum(), max);
  setRange(minimum(), max);
  QProgressBar::setValue(kept);
}

void ProgressBar::SetValue(int value) {
  if (value < minimum() || value > maximum())
    throw Error(err::kInvalidPropertyValue);
  QProgressBar::setValue(value);
}

}  // namespace platform
