#include "platform/toolkit/HelpSystem.h"

#include <QApplication>
#include <QKeyEvent>
#include <QVariant>
#include <QWidget>
#include <QWindow>

#include "platform/toolkit/HelpWindow.h"

namespace platform {

namespace {

constexpr const char* kHelpContextProperty = "helpContextId";

// The help context of a widget, else of its nearest container that has one, up to its
// window; 0 (the contents) when none of them has one.
int ContextFor(const QWidget* widget) {
  for (; widget != nullptr; widget = widget->parentWidget()) {
    const int id = HelpContextId(*widget);
    if (id != 0)
      return id;
    if (widget->isWindow())
      break;
  }
  return 0;
}

}  // namespace

HelpSystem& HelpSystem::Instance() {
  static HelpSystem instance;
  return instance;
}

// The filter goes onto the application once, for the life of the process: F1 is the same
// key in every window, including windows made after the help file was bound.
HelpSystem::HelpSystem() {
  if (QCoreApplication::instance() != nullptr)
    QCoreApplication::instance()->installEventFilter(this);
}

void HelpSystem::ShowHelp(int contextId) {
  if (window_.isNull()) {
    window_ = new HelpWindow();
    window_->setAttribute(Qt::WA_DeleteOnClose);
  }
  window_->ShowTopic(helpFile_, contextId);
  window_->show();
  window_->raise();
  window_->activateWindow();
}

bool HelpSystem::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress)
    return false;
  const auto* key = static_cast<QKeyEvent*>(event);
  if (key->key() != Qt::Key_F1 || key->modifiers() != Qt::NoModifier)
    return false;
  // A key goes to the focus widget; through a window of the window system it is first
  // addressed to that window, whose focus widget is meant.
  const QWidget* target = qobject_cast<QWidget*>(watched);
  if (target == nullptr && qobject_cast<QWindow*>(watched) == nullptr)
    return false;
  if (target == nullptr)
    target = QApplication::focusWidget();
  ShowHelp(ContextFor(target));
  return true;
}

void SetHelpContextId(QWidget& widget, int contextId) {
  widget.setProperty(kHelpContextProperty, contextId);
}

int HelpContextId(const QWidget& widget) {
  const QVariant value = widget.property(kHelpContextProperty);
  return value.isValid() ? value.toInt() : 0;
}

}  // namespace platform
