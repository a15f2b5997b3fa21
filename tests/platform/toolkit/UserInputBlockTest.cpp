/*
 * Checks what happens to mouse, keyboard and close requests while a UserInputBlock object lives,
 * and what is made up for once it has ended. Blocks nest and are seen by the whole process through
 * Active(), so the tests bound them with scopes. Clicks and keys are dropped unless a button was
 * registered with DeferClicks, whereas a close request is kept. What was kept is carried out by
 * the event loop after the outermost block ends, so the tests process events before they look.
 * Windows opened during the block still take input.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <optional>
#include <ostream>

#include "platform/toolkit/MessageBox.h"
#include "platform/toolkit/UserInputBlock.h"
#include "tests/support/WaitUntil.h"

namespace {

using platform::UserInputBlock;

// The cases of the tables print as their names.
template <class Case>
requires requires(const Case& c) {
  c.name;
}
// Declared in the namespace of the case types, because GoogleTest finds PrintTo by
// argument-dependent lookup. The constraint leaves types without a `name` to the default printing.
void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

// A small window with a button, a text box and an Esc shortcut, shown and active.
class BlockedWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto* layout = new QVBoxLayout(&window_);
    button_ = new QPushButton("Press", &window_);
    button_->setObjectName("button");
    edit_ = new QLineEdit(&window_);
    edit_->setObjectName("edit");
    layout->addWidget(button_);
    layout->addWidget(edit_);
    QObject::connect(button_, &QPushButton::clicked, [this]() { ++clicks_; });
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), &window_);
    QObject::connect(escape, &QShortcut::activated, [this]() { ++escapes_; });
    window_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
    window_.activateWindow();
    // The Esc shortcut belongs to the window and fires only while that window is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window_));
    edit_->setFocus();
  }

  // Sends one of each kind of input: without a block this gives one click, the text "ab" and one
  // Esc.
  void ClickAndType() {
    QTest::mouseClick(button_, Qt::LeftButton);
    QTest::keyClicks(edit_, "ab");
    QTest::keyClick(edit_, Qt::Key_Escape);
  }

  QWidget window_;
  QPushButton* button_ = nullptr;
  QLineEdit* edit_ = nullptr;
  int clicks_ = 0;
  int escapes_ = 0;
};

TEST_F(BlockedWindowTest, InputReachesWindowWithoutBlock) {
  ClickAndType();
  EXPECT_EQ(clicks_, 1);
  EXPECT_EQ(edit_->text(), "ab");
  EXPECT_EQ(escapes_, 1);
}

TEST_F(BlockedWindowTest, ClickKeyAndShortcutAreSwallowedWhileBlocked) {
  {
    UserInputBlock block;
    EXPECT_TRUE(UserInputBlock::Active());
    ClickAndType();
    EXPECT_EQ(clicks_, 0);
    EXPECT_EQ(edit_->text(), "");
    EXPECT_EQ(escapes_, 0);
    // The program's own changes still show: the block is about the user's input only.
    edit_->setText("set by code");
    EXPECT_EQ(edit_->text(), "set by code");
  }
  EXPECT_FALSE(UserInputBlock::Active());
  QTest::mouseClick(button_, Qt::LeftButton);
  // Only the new click counts; the one swallowed during the block is not made up for.
  EXPECT_EQ(clicks_, 1);
}

TEST_F(BlockedWindowTest, MessageBoxOpenedDuringBlockTakesInput) {
  UserInputBlock block;
  std::optional<bool> clickedYes;
  // Has to be queued before MsgBox is called, since that call returns only once the box is
  // answered. The timer fires in the event loop that the box runs.
  QTimer::singleShot(0, [&]() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QMessageBox*>(widget);
      if (box == nullptr || !box->isVisible())
        continue;
      QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
      clickedYes = true;
    }
  });
  // The real box: the recording provider would not show that input reaches it.
  EXPECT_EQ(platform::MsgBox("Continue?", 36), 6);
  EXPECT_TRUE(clickedYes.value_or(false));
  // The block outlives the box, so the window behind it must still take no click.
  QTest::mouseClick(button_, Qt::LeftButton);
  EXPECT_EQ(clicks_, 0);
}

TEST_F(BlockedWindowTest, CloseRequestIsCarriedOutAfterBlock) {
  {
    UserInputBlock block;
    window_.close();
    // A round of events while the block lives must not carry out the held request.
    QCoreApplication::processEvents();
    EXPECT_TRUE(window_.isVisible());
  }
  // Not at the end of the block itself, but once the event loop runs again.
  EXPECT_TRUE(window_.isVisible());
  EXPECT_TRUE(quorrel::test::WaitUntil([this] { return !window_.isVisible(); }));
}

TEST_F(BlockedWindowTest, OnlyOutermostBlockCarriesOutCloseRequests) {
  // Optional, so that reset() can end the outer block at a chosen point after the inner one has
  // gone.
  std::optional<UserInputBlock> outer;
  outer.emplace();
  {
    UserInputBlock inner;
    window_.close();
  }
  // Gives a request released too early, by the end of the inner block, the chance to show.
  QCoreApplication::processEvents();
  EXPECT_TRUE(window_.isVisible());
  EXPECT_TRUE(UserInputBlock::Active());
  outer.reset();
  EXPECT_TRUE(quorrel::test::WaitUntil([this] { return !window_.isVisible(); }));
}

TEST_F(BlockedWindowTest, ADeferredButtonIsClickedOnceAfterTheBlock) {
  {
    UserInputBlock block;
    block.DeferClicks(*button_);
    QTest::mouseClick(button_, Qt::LeftButton);
    // Two clicks during the block are to come out as one after it.
    QTest::mouseClick(button_, Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(clicks_, 0);
  }
  EXPECT_EQ(clicks_, 0);
  EXPECT_TRUE(quorrel::test::WaitUntil([this] { return clicks_ == 1; }));
  // The wait ends as soon as the count is 1; this further round would let a second click show.
  QCoreApplication::processEvents();
  EXPECT_EQ(clicks_, 1);
}

TEST_F(BlockedWindowTest, ADeferredButtonNotClickedDuringTheBlockIsNotClickedAfter) {
  {
    UserInputBlock block;
    block.DeferClicks(*button_);
    // A press that is dragged off the button and released elsewhere is no click.
    QTest::mousePress(button_, Qt::LeftButton);
    // The position is in the button's own coordinates, so -5, -5 lies outside its top left corner.
    QTest::mouseRelease(button_, Qt::LeftButton, {}, QPoint(-5, -5));
  }
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  EXPECT_EQ(clicks_, 0);
}

// Input as the window system delivers it: addressed to the window, at a place in it, which
// the application's filter sees before any widget does.
struct WindowClickCase {
  const char* name;
  bool pressOnButton;
  bool releaseOnButton;
  int clicksAfterTheBlock;
};

class DeferredClickThroughTheWindow : public BlockedWindowTest,
                                      public ::testing::WithParamInterface<WindowClickCase> {
 protected:
  // Mapped to window coordinates, because the events are sent to the window and not to the button.
  QPoint OnButton() const { return button_->mapTo(&window_, button_->rect().center()); }
  QPoint OffButton() const { return edit_->mapTo(&window_, edit_->rect().center()); }
};

TEST_P(DeferredClickThroughTheWindow, IsKeptOnlyWhenPressedAndReleasedOnTheButton) {
  const WindowClickCase& c = GetParam();
  // The native window exists by now because SetUp has shown the widget.
  QWindow* handle = window_.windowHandle();
  ASSERT_NE(handle, nullptr);
  {
    UserInputBlock block;
    block.DeferClicks(*button_);
    QTest::mousePress(handle, Qt::LeftButton, {}, c.pressOnButton ? OnButton() : OffButton());
    QTest::mouseRelease(handle, Qt::LeftButton, {}, c.releaseOnButton ? OnButton() : OffButton());
    QCoreApplication::processEvents();
    EXPECT_EQ(clicks_, 0);
  }
  // A fixed number of rounds serves all cases: it lets a kept click arrive and gives an unwanted
  // one time to show, which waiting for a count of 0 would not.
  for (int i = 0; i < 5; ++i)
    QCoreApplication::processEvents();
  EXPECT_EQ(clicks_, c.clicksAfterTheBlock);
}

INSTANTIATE_TEST_SUITE_P(
    Toolkit, DeferredClickThroughTheWindow,
    ::testing::Values(WindowClickCase{"PressedAndReleasedOnTheButton", true, true, 1},
                      WindowClickCase{"DraggedOffTheButton", true, false, 0},
                      WindowClickCase{"DraggedOntoTheButton", false, true, 0},
                      WindowClickCase{"ElsewhereInTheWindow", false, false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BlockedWindowTest, WindowOpenedDuringBlockCanBeClosed) {
  // Begins before the dialog is shown; the fixture's window, already open when a block begins, has
  // its close request held instead.
  UserInputBlock block;
  QWidget dialog;
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  dialog.close();
  // Checked without processing events, so the close has to take effect at once.
  EXPECT_FALSE(dialog.isVisible());
}

}  // namespace
