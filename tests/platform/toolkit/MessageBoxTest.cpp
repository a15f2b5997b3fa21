/*
 * Checks MsgBox in two ways: with a recording provider that notes each box and answers for the
 * user, and with a real QMessageBox that a timer finds and closes while MsgBox waits. Tests with a
 * real box must therefore call WhenBoxOpens before MsgBox, or nothing would end the wait. A style
 * is the sum of a button set and an icon: 36 is 4 for Yes and No plus 32 for the question mark.
 * The answers are 1 for OK, 6 for Yes and 7 for No.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <ostream>

#include "platform/core/Error.h"
#include "platform/toolkit/MessageBox.h"
#include "platform/toolkit/MousePointer.h"
#include "tests/support/RecordingMessageBoxes.h"

namespace {

using platform::MsgBox;
using quorrel::test::RecordingMessageBoxes;

// The cases of the tables print as their names.
template <class Case>
requires requires(const Case& c) {
  c.name;
}
// googletest finds this function by argument-dependent lookup, because the case types are in the
// same namespace. The constraint leaves types without a name member, such as RealBoxCase, to
// googletest's own printing.
void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

TEST(MessageBoxTest, EmptyTitleShowsTheApplicationTitle) {
  RecordingMessageBoxes boxes;
  MsgBox("Ok to begin?", 36);
  MsgBox("Error:x", 48, "Add Log Entry");
  ASSERT_EQ(boxes.Boxes().size(), 2u);
  EXPECT_EQ(boxes.Boxes()[0].title, "Quorrel");
  EXPECT_EQ(boxes.Boxes()[0].style, 36);
  EXPECT_EQ(boxes.Boxes()[1].title, "Add Log Entry");
  EXPECT_EQ(boxes.Boxes()[1].text, "Error:x");
}

TEST(MessageBoxTest, ScopedProvidersNestAndRestore) {
  RecordingMessageBoxes outer;
  {
    // The provider created last gets the calls, and the end of its scope puts the outer one back.
    // The outer one must then hold one box, not two.
    RecordingMessageBoxes inner;
    inner.QueueAnswer(7);
    EXPECT_EQ(MsgBox("inner", 36), 7);
    EXPECT_EQ(inner.Boxes().size(), 1u);
  }
  outer.QueueAnswer(6);
  EXPECT_EQ(MsgBox("outer", 20), 6);
  ASSERT_EQ(outer.Boxes().size(), 1u);
  EXPECT_EQ(outer.Boxes()[0].text, "outer");
}

TEST(MessageBoxTest, RecordingAnswersFromQueueThenDefault) {
  RecordingMessageBoxes boxes;
  // One queued answer serves one call. With the queue empty, the answer follows the style: 6 for
  // the Yes and No of 36, 1 for the OK of 48, until a default of 7 is set.
  boxes.QueueAnswer(7);
  EXPECT_EQ(MsgBox("a", 36), 7);
  EXPECT_EQ(MsgBox("b", 36), 6);  // the first button
  EXPECT_EQ(MsgBox("c", 48), 1);
  boxes.SetDefaultAnswer(7);
  EXPECT_EQ(MsgBox("d", 20), 7);
}

// Drives the real QMessageBox: once it is open, checks its look and presses a button.
struct RealBoxCase {
  int style;
  QMessageBox::Icon icon;
  QMessageBox::StandardButtons buttons;
  QMessageBox::StandardButton press;
  int answer;
};

class RealMessageBoxTest : public ::testing::TestWithParam<RealBoxCase> {};

// Returns at once and looks for a visible message box every 10 ms. The timer fires inside the
// event loop that MsgBox runs, so whatever act captures by reference must live until MsgBox
// returns.
void WhenBoxOpens(std::function<void(QMessageBox&)> act) {
  auto* timer = new QTimer(qApp);
  QObject::connect(timer, &QTimer::timeout, [timer, act]() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QMessageBox*>(widget);
      if (box != nullptr && box->isVisible()) {
        // Stopping first makes each call of WhenBoxOpens good for one box. The timer is deleted
        // later, not here, because its own slot is still running.
        timer->stop();
        timer->deleteLater();
        act(*box);
        return;
      }
    }
  });
  timer->start(10);
}

TEST_P(RealMessageBoxTest, IconButtonsAndAnswer) {
  const RealBoxCase& c = GetParam();
  QMessageBox::Icon icon{};
  QMessageBox::StandardButtons buttons;
  QString title;
  QString text;
  // The look of the box is copied out while it is open, since the click closes it, and is compared
  // after MsgBox has returned.
  WhenBoxOpens([&](QMessageBox& box) {
    icon = box.icon();
    buttons = box.standardButtons();
    title = box.windowTitle();
    text = box.text();
    box.button(c.press)->click();
  });
  EXPECT_EQ(MsgBox("Are you sure <b>?</b>", c.style), c.answer);
  EXPECT_EQ(icon, c.icon);
  EXPECT_EQ(buttons, c.buttons);
  EXPECT_EQ(title, "Quorrel");
  EXPECT_EQ(text, "Are you sure <b>?</b>");
}

// Styles 0 and 48 have no button part and show OK alone. Styles 36 and 20 both contain 4, so each
// is run once with Yes and once with No.
INSTANTIATE_TEST_SUITE_P(
    Styles, RealMessageBoxTest,
    ::testing::Values(RealBoxCase{0, QMessageBox::NoIcon, QMessageBox::Ok, QMessageBox::Ok, 1},
                      RealBoxCase{48, QMessageBox::Warning, QMessageBox::Ok, QMessageBox::Ok, 1},
                      RealBoxCase{36, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No,
                                  QMessageBox::Yes, 6},
                      RealBoxCase{36, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No,
                                  QMessageBox::No, 7},
                      RealBoxCase{20, QMessageBox::Critical, QMessageBox::Yes | QMessageBox::No,
                                  QMessageBox::No, 7},
                      RealBoxCase{20, QMessageBox::Critical, QMessageBox::Yes | QMessageBox::No,
                                  QMessageBox::Yes, 6}));

// Where a real box shows: over the program's window in front and centred on it, also when the
// box before it has just closed and, for the moment, no window is active.
struct BoxPlaceCase {
  const char* name;
  bool dialogInFront;
  bool boxBefore;
};

class RealMessageBoxPlace : public ::testing::TestWithParam<BoxPlaceCase> {
 protected:
  RealMessageBoxPlace() : dialog_(&window_, Qt::Window) {
    // The two centres lie far apart, at about (420, 310) and (670, 460). That is 250 + 150 = 400
    // in Manhattan length, so a box centred on the wrong window misses the limit of 40 by far.
    window_.setGeometry(100, 100, 640, 420);
    dialog_.setGeometry(520, 380, 300, 160);
  }
  // Must stay before dialog_, which is its child: members are destroyed in reverse order, so the
  // dialog detaches itself before window_ deletes its remaining children.
  QWidget window_;
  QWidget dialog_;
};

TEST_P(RealMessageBoxPlace, IsCentredOnTheWindowInFront) {
  const BoxPlaceCase& c = GetParam();
  window_.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
  QWidget* front = &window_;
  if (c.dialogInFront) {
    dialog_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog_));
    front = &dialog_;
  }
  // Showing a window does not ensure that it is active, so the activation is requested and waited
  // for.
  front->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(front));
  if (c.boxBefore) {
    WhenBoxOpens([](QMessageBox& box) { box.button(QMessageBox::Ok)->click(); });
    EXPECT_EQ(MsgBox("the first", 48), 1);
    // The window system has not given the activation back yet.
    QApplication::setActiveWindow(nullptr);
    ASSERT_EQ(QApplication::activeWindow(), nullptr);
  }

  QWidget* parent = nullptr;
  QPoint boxCentre;
  WhenBoxOpens([&](QMessageBox& box) {
    // Parent and centre are read before the click, while the box is still in place.
    parent = box.parentWidget();
    boxCentre = box.frameGeometry().center();
    box.button(QMessageBox::Ok)->click();
  });
  EXPECT_EQ(MsgBox("the next", 48), 1);
  EXPECT_EQ(parent, front);
  EXPECT_LE((boxCentre - front->frameGeometry().center()).manhattanLength(), 40)
      << boxCentre.x() << "," << boxCentre.y();
}

// The names become part of the test names, so they must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Toolkit, RealMessageBoxPlace,
                         ::testing::Values(BoxPlaceCase{"TheActiveWindow", false, false},
                                           BoxPlaceCase{"AfterABoxHasClosed", false, true},
                                           BoxPlaceCase{"AnOwnedDialog", true, false},
                                           BoxPlaceCase{"AnOwnedDialogAfterABox", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RealMessageBoxEscTest, EscapeOnYesNoAnswersNo) {
  // No button is clicked here: the box is rejected, and the answer still has to be 7 for No.
  WhenBoxOpens([](QMessageBox& box) { box.reject(); });
  EXPECT_EQ(MsgBox("Clear?", 20), 7);
}

TEST(RealMessageBoxPointerTest, ArrowShowsOverBoxAndBusyPointerComesBack) {
  platform::SetMousePointer(11);
  // A start value that differs from the expected arrow, so the check below fails if the callback
  // did not run.
  Qt::CursorShape during = Qt::BlankCursor;
  WhenBoxOpens([&](QMessageBox& box) {
    during = QApplication::overrideCursor()->shape();
    box.button(QMessageBox::Ok)->click();
  });
  MsgBox("Working", 0);
  EXPECT_EQ(during, Qt::ArrowCursor);
  ASSERT_NE(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
  EXPECT_EQ(platform::MousePointer(), 11);
  // The override cursor belongs to the whole application; pointer 0 removes it, so later tests
  // start without one.
  platform::SetMousePointer(0);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(RealMessageBoxStyleTest, UnknownButtonsRaiseInvalidProcedureCall) {
  try {
    // No WhenBoxOpens is set up, so error 5 has to come before a box opens; nothing here would
    // close it.
    MsgBox("x", 6);
    FAIL() << "no error";
  } catch (const platform::Error& error) {
    EXPECT_EQ(error.Number(), 5);
  }
}

}  // namespace
