#pragma once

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
// Nested blocks are allowed; only the outermost one replays close requests.
class UserInputBlock : public QObject {
  Q_OBJECT
 public:
  UserInputBlock();
  ~UserInputBlock() override;

  static bool Active();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::vector<QPointer<QWidget>> blocked_;
  std::vector<QPointer<QWidget>> closeRequested_;
};

}  // namespace platform
