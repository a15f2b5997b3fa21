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

// The window that owns `widget`'s window, and its owner in turn, up to one that has none.
QWidget* OutermostOwner(const QWidget* widget) {
  if (widget == nullptr)
    return nullptr;
  QWidget* window = widget->window();
  while (window->parentWidget() != nullptr)
    window = window->parentWidget()->window();
  return window;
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

void HelpSystem::ShowHelp(int contextId, const QWidget* from) {
  if (window_.isNull()) {
    window_ = new HelpWindow();
    window_->setAttribute(Qt::WA_DeleteOnClose);
  }
  // A window of its own, not a child of the owner (whose closing closes it all the same),
  // yet transient for it: the window system keeps it above the owner and with it.
  QWidget* owner = OutermostOwner(from != nullptr ? from : QApplication::activeWindow());
  if (owner != nullptr && owner != window_.data()) {
    window_->winId();
    owner->winId();
    window_->windowHandle()->setTransientParent(owner->windowHandle());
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
  ShowHelp(ContextFor(target), target);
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
