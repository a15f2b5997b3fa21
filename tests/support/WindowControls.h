#pragma once

#include <QPushButton>
#include <QTest>
#include <QWidget>
#include <stdexcept>
#include <string>

namespace quorrel::test {

// A control of `window` found by its object name; a missing one throws, so that a test
// fails where it names the control.
template <class T = QWidget>
T& FindControl(QWidget& window, const char* name) {
  T* control = window.findChild<T*>(name);
  if (control == nullptr)
    throw std::logic_error(std::string("no control named ") + name);
  return *control;
}

// Clicks the button as the user does where the user can (shown and enabled: a real mouse
// click); elsewhere raises its click event directly, to see what the handler itself does.
inline void PressButton(QWidget& window, const char* name) {
  auto& button = FindControl<QPushButton>(window, name);
  if (button.isVisible() && button.isEnabled()) {
    QTest::mouseClick(&button, Qt::LeftButton);
  } else {
    emit button.clicked();
  }
}

}  // namespace quorrel::test
