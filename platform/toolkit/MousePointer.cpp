#include "platform/toolkit/MousePointer.h"

#include <QCursor>
#include <QGuiApplication>

#include "platform/core/Error.h"
#include "platform/core/ErrorNumber.h"

namespace platform {

namespace {

// The pointer the program asked for. The busy pointer is one override cursor pushed on
// Qt's stack; it is pushed only on the change from 0 to 11 and popped only on the change
// back, so that repeated settings never unbalance the stack.
int currentPointer = pointer::kDefault;

}  // namespace

void SetMousePointer(int value) {
  if (value != pointer::kDefault && value != pointer::kHourglass) {
    throw Error(err::kInvalidPropertyValue);
  }
  if (value == currentPointer)
    return;
  if (qGuiApp != nullptr) {
    if (value == pointer::kHourglass) {
      QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    } else {
      QGuiApplication::restoreOverrideCursor();
    }
  }
  currentPointer = value;
}

int MousePointer() {
  return currentPointer;
}

}  // namespace platform
