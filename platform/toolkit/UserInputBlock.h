#pragma once

#include <QAbstractButton>
#include <QMouseEvent>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <vector>

namespace platform {

// While an object of this class lives, the windows that were open when it was made take no
// user input: mouse, key, wheel, shortcut and context-menu events to them or their children are
// swallowed, while they keep painting and their controls keep their state. A request to close
// one of them (its close box, or a close() that comes from input) is remembered and carried
// out after the block ends, once the event loop runs again. Windows opened during the block —
// message boxes, dialogs — take input as usual.
//
// A button named with DeferClicks() is a request of that kind too: a click on it (the left
// mouse button pressed on it and released over it, or its shortcut) is remembered and the
// button clicked once the block has ended, at most once however often it was clicked. A click
// counts however it arrives: addressed to the button itself, or, as the window system
// delivers input, to the window, at the place of the button under the pointer.
//
// Nested blocks are allowed; only the outermost one replays what was requested.
class UserInputBlock : public QObject {
  Q_OBJECT
 public:
  UserInputBlock();
  ~UserInputBlock() override;

  void DeferClicks(QAbstractButton& button);

  static bool Active();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool IsDeferred(const QAbstractButton* button) const;
  // The deferred button that `event` to `watched` would click, if any. Remembers the deferred
  // button a left press falls on, so that a release completes the click only over that one.
  QAbstractButton* DeferredClick(QObject* watched, QWidget* window, QEvent* event);
  // The deferred, shown and enabled button under a mouse event to `watched` (the button or
  // one of its children, or the window of the window system that holds `window`), with the
  // pointer over it; nullptr where there is none.
  QAbstractButton* DeferredButtonAt(QObject* watched, QWidget* window,
                                    const QMouseEvent& mouse) const;

  std::vector<QPointer<QWidget>> blocked_;
  std::vector<QPointer<QWidget>> closeRequested_;
  std::vector<QPointer<QAbstractButton>> deferred_;
  std::vector<QPointer<QAbstractButton>> clickRequested_;
  QPointer<QAbstractButton> pressed_;
};

}  // namespace platform
