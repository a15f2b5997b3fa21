/*
 * Applies one test to three candidates in turn: the active window, the one remembered from an
 * earlier call, and the unowned top-level windows.
 */
#include "platform/toolkit/FrontWindow.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

namespace platform {

namespace {

// Touched only on the GUI thread.
QPointer<QWidget> lastFront;

bool CanHoldABox(const QWidget* window) {
  return window != nullptr && window->isWindow() && window->isVisible() &&
         qobject_cast<const QMessageBox*>(window) == nullptr &&
         !window->windowFlags().testFlag(Qt::ToolTip) && window->windowType() != Qt::Popup;
}

}  // namespace

QWidget* FrontWindow() {
  QWidget* active = QApplication::activeWindow();
  if (CanHoldABox(active)) {
    lastFront = active;
    return active;
  }
  // The QPointer turns null when its window is destroyed, so a deleted window fails the test.
  if (CanHoldABox(lastFront.data()))
    return lastFront.data();
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (window->parentWidget() == nullptr && CanHoldABox(window))
      return window;
  }
  return nullptr;
}

}  // namespace platform
