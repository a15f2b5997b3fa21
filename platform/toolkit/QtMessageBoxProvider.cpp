#include "platform/toolkit/QtMessageBoxProvider.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <vector>

#include "platform/core/Error.h"
#include "platform/core/ErrorNumber.h"
#include "platform/toolkit/FrontWindow.h"

namespace platform {

namespace {

constexpr int kButtonsMask = 0x0f;
constexpr int kIconMask = 0xf0;
constexpr int kDefaultButtonMask = 0xf00;

struct ButtonSpec {
  QMessageBox::StandardButton button;
  int answer;
};

std::vector<ButtonSpec> ButtonsFor(int buttons) {
  using B = QMessageBox;
  switch (buttons) {
    case 0:
      return {{B::Ok, 1}};
    case 1:
      return {{B::Ok, 1}, {B::Cancel, 2}};
    case 2:
      return {{B::Abort, 3}, {B::Retry, 4}, {B::Ignore, 5}};
    case 3:
      return {{B::Yes, 6}, {B::No, 7}, {B::Cancel, 2}};
    case 4:
      return {{B::Yes, 6}, {B::No, 7}};
    case 5:
      return {{B::Retry, 4}, {B::Cancel, 2}};
    default:
      throw Error(err::kInvalidProcedureCall);
  }
}

QMessageBox::Icon IconFor(int icon) {
  switch (icon) {
    case 0x00:
      return QMessageBox::NoIcon;
    case 0x10:
      return QMessageBox::Critical;
    case 0x20:
      return QMessageBox::Question;
    case 0x30:
      return QMessageBox::Warning;
    case 0x40:
      return QMessageBox::Information;
    default:
      throw Error(err::kInvalidProcedureCall);
  }
}

// Shows the arrow over the box for its lifetime without disturbing the program's pointer:
// the override is pushed and popped as a pair, so the pointer underneath stays what it was.
class ArrowPointerWhileOpen {
 public:
  ArrowPointerWhileOpen() : pushed_(QGuiApplication::overrideCursor() != nullptr) {
    if (pushed_)
      QGuiApplication::setOverrideCursor(QCursor(Qt::ArrowCursor));
  }
  ~ArrowPointerWhileOpen() {
    if (pushed_)
      QGuiApplication::restoreOverrideCursor();
  }
  ArrowPointerWhileOpen(const ArrowPointerWhileOpen&) = delete;
  ArrowPointerWhileOpen& operator=(const ArrowPointerWhileOpen&) = delete;

 private:
  bool pushed_;
};

}  // namespace

int QtMessageBoxProvider::Show(const std::string& text, int style, const std::string& title) {
  if ((style & ~(kButtonsMask | kIconMask | kDefaultButtonMask)) != 0) {
    throw Error(err::kInvalidProcedureCall);
  }
  const std::vector<ButtonSpec> buttons = ButtonsFor(style & kButtonsMask);
  const QMessageBox::Icon icon = IconFor(style & kIconMask);
  const std::size_t defaultIndex = static_cast<std::size_t>((style & kDefaultButtonMask) >> 8);
  if (defaultIndex > 2)
    throw Error(err::kInvalidProcedureCall);
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
    throw Error(err::kInvalidProcedureCall, "There is no window system to show a message box on");
  }

  // Over the program's window in front, so that the box is centred on it, also when the
  // previous box has just closed and no window is active for the moment.
  QMessageBox box(FrontWindow());
  box.setObjectName("MessageBox");
  box.setIcon(icon);
  box.setWindowTitle(QString::fromStdString(title));
  box.setTextFormat(Qt::PlainText);
  box.setText(QString::fromStdString(text));
  box.setWindowModality(Qt::ApplicationModal);
  for (const ButtonSpec& spec : buttons)
    box.addButton(spec.button);
  box.setDefaultButton(buttons[std::min(defaultIndex, buttons.size() - 1)].button);
  // Esc and the close box press Qt's escape button: the only button of an OK box, else
  // Cancel, else No. A box without one (Abort/Retry/Ignore) must be answered with a button.

  ArrowPointerWhileOpen arrow;
  box.exec();
  const QAbstractButton* clicked = box.clickedButton();
  for (const ButtonSpec& spec : buttons) {
    if (clicked != nullptr && clicked == box.button(spec.button))
      return spec.answer;
  }
  // Closed without a button: the answer that does nothing, as the escape button would.
  for (const int answer : {2, 7}) {
    for (const ButtonSpec& spec : buttons) {
      if (spec.answer == answer)
        return answer;
    }
  }
  return buttons.front().answer;
}

}  // namespace platform
