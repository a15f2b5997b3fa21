#include "platform/toolkit/UserInputBlock.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QWindow>
#include <algorithm>

namespace platform {

namespace {

int depth = 0;
UserInputBlock* outermost = nullptr;

template <class T>
void RememberOnce(std::vector<QPointer<T>>& list, T* object) {
  if (std::none_of(list.begin(), list.end(),
                   [object](const QPointer<T>& p) { return p == object; }))
    list.emplace_back(object);
}

template <class T, class Action>
void ReplayFromEventLoop(const std::vector<QPointer<T>>& list, Action action) {
  for (const QPointer<T>& object : list) {
    if (object.isNull())
      continue;
    QTimer::singleShot(0, object.data(), [target = object, action]() {
      if (!target.isNull())
        action(*target);
    });
  }
}

bool IsUserInput(QEvent::Type type) {
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::InputMethod:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::TabletMove:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
      return true;
    default:
      return false;
  }
}

}  // namespace

UserInputBlock::UserInputBlock() {
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (window->isVisible())
      blocked_.emplace_back(window);
  }
  if (depth++ == 0)
    outermost = this;
  // The application's filter sees every event before its receiver does, whatever widget
  // of a blocked window it is meant for, shortcuts (sent to QShortcut objects) included.
  if (QCoreApplication::instance() != nullptr)
    QCoreApplication::instance()->installEventFilter(this);
}

UserInputBlock::~UserInputBlock() {
  if (QCoreApplication::instance() != nullptr) {
    QCoreApplication::instance()->removeEventFilter(this);
  }
  --depth;
  if (outermost != this)
    return;
  outermost = nullptr;
  // What was requested runs from the event loop, after whatever code ended the block has
  // returned, as if the user had asked then; a window or button already gone is skipped.
  ReplayFromEventLoop(clickRequested_, [](QAbstractButton& button) { button.click(); });
  ReplayFromEventLoop(closeRequested_, [](QWidget& window) { window.close(); });
}

void UserInputBlock::DeferClicks(QAbstractButton& button) {
  RememberOnce(deferred_, &button);
}

bool UserInputBlock::IsDeferred(const QAbstractButton* button) const {
  return std::any_of(deferred_.begin(), deferred_.end(),
                     [button](const QPointer<QAbstractButton>& p) { return p == button; });
}

QAbstractButton* UserInputBlock::DeferredButtonAt(QObject* watched, QWidget* window,
                                                  const QMouseEvent& mouse) const {
  // The widget the pointer is over, and the pointer's place in it.
  QWidget* widget = nullptr;
  QPoint place;
  if (qobject_cast<QWindow*>(watched) != nullptr) {
    const QPoint inWindow = mouse.position().toPoint();
    widget = window->childAt(inWindow);
    if (widget != nullptr)
      place = widget->mapFrom(window, inWindow);
  } else if (auto* receiver = qobject_cast<QWidget*>(watched)) {
    widget = receiver;
    place = mouse.position().toPoint();
  }
  for (QWidget* w = widget; w != nullptr && w != window; w = w->parentWidget()) {
    auto* button = qobject_cast<QAbstractButton*>(w);
    if (button == nullptr || !IsDeferred(button))
      continue;
    if (!button->isVisible() || !button->isEnabled())
      return nullptr;
    const QPoint inButton = w == widget ? place : button->mapFrom(widget, place);
    return button->rect().contains(inButton) ? button : nullptr;
  }
  return nullptr;
}

QAbstractButton* UserInputBlock::DeferredClick(QObject* watched, QWidget* window, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton)
      return nullptr;
    QAbstractButton* button = DeferredButtonAt(watched, window, *mouse);
    if (type == QEvent::MouseButtonPress) {
      pressed_ = button;
      return nullptr;
    }
    const bool clicked = button != nullptr && button == pressed_;
    pressed_.clear();
    return clicked ? button : nullptr;
  }
  if (type == QEvent::Shortcut) {
    for (const QPointer<QAbstractButton>& button : deferred_) {
      if (button.isNull() || !button->isVisible() || !button->isEnabled())
        continue;
      if (watched == button.data() &&
          static_cast<QShortcutEvent*>(event)->key() == button->shortcut())
        return button.data();
    }
  }
  return nullptr;
}

bool UserInputBlock::Active() {
  return depth > 0;
}

bool UserInputBlock::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (!IsUserInput(type) && type != QEvent::Close)
    return false;

  // The window the event is meant for: a widget's window, the widget of a QWindow, or the
  // nearest widget among the parents of any other object (a QShortcut, a QAction).
  QWidget* window = nullptr;
  if (auto* qwindow = qobject_cast<QWindow*>(watched)) {
    for (const QPointer<QWidget>& candidate : blocked_) {
      if (!candidate.isNull() && candidate->windowHandle() == qwindow)
        window = candidate.data();
    }
  } else {
    for (QObject* object = watched; object != nullptr; object = object->parent()) {
      if (auto* widget = qobject_cast<QWidget*>(object)) {
        window = widget->window();
        break;
      }
    }
  }
  if (window == nullptr)
    return false;
  const bool isBlocked = std::any_of(blocked_.begin(), blocked_.end(),
                                     [window](const QPointer<QWidget>& w) { return w == window; });
  if (!isBlocked)
    return false;

  if (type == QEvent::Close) {
    // Only a close of the window itself is a request to remember; a child widget's close
    // event concerns that child alone and is left to it.
    if (watched != window)
      return false;
    UserInputBlock* keeper = outermost != nullptr ? outermost : this;
    RememberOnce(keeper->closeRequested_, window);
    event->ignore();
    return true;
  }
  if (QAbstractButton* button = DeferredClick(watched, window, event)) {
    UserInputBlock* keeper = outermost != nullptr ? outermost : this;
    RememberOnce(keeper->clickRequested_, button);
  }
  // An accepted ShortcutOverride would make the shortcut map hand the key to the focus
  // widget, where the key press is then swallowed in its turn; an ignored one would let the
  // shortcut fire.
  if (type == QEvent::ShortcutOverride)
    event->accept();
  return true;
}

}  // namespace platform
