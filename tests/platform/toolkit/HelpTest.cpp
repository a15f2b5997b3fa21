/*
 * Presses F1 on widgets and checks which topic the help window shows, which window it belongs to
 * and how it reports a missing file or topic. The fixture writes a small help file, gives its path
 * to the HelpSystem singleton and puts help numbers on some widgets. The number is sought from the
 * focused widget outwards through its parents, and 0, the contents, is used when none has one. The
 * singleton outlives a test, so the fixture also removes the help window afterwards. The last test
 * reads the program's real help text instead.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

#include "platform/toolkit/HelpSystem.h"
#include "platform/toolkit/HelpWindow.h"
#include "tests/platform/toolkit/QtPrinters.h"
#include "tests/support/TempDrive.h"

namespace {

using platform::HelpSystem;
using quorrel::test::TempDrive;

// Topic 60 differs on purpose: its heading has a capital T and its lines end in CRLF. The reader
// has to accept both, and its title must compare equal without a trailing carriage return.
constexpr const char* kHelpFile =
    "Notes before the first topic belong to none.\n"
    "[contents]\n"
    "Title: Contents\n"
    "<p><a href=\"topic:10\">Buttons</a></p>\n"
    "[topic 10]\n"
    "Title: Cancel and Clear Log\n"
    "<p>Cancel closes the window.</p>\n"
    "[Topic 60]\r\n"
    "Title: The Quorrel window\r\n"
    "<p>Four pages.</p>\r\n"
    "[topic 90]\n"
    "Title: The results grid\n"
    "<p>The log.</p>\n";

// A window with help numbers as the program gives them: the window 60, a button 10, a
// frame 90 holding a text box without a number of its own, and a second window without any.
class HelpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Written as QUORREL.HLP but asked for as Quorrel.hlp on the next line, so the file has to be
    // found whatever the case of its name.
    drive_.WriteFile("QUORREL.HLP", kHelpFile);
    HelpSystem::Instance().SetHelpFile(drive_.Path("Quorrel.hlp"));

    auto* layout = new QVBoxLayout(&window_);
    button_ = new QPushButton("Cancel", &window_);
    frame_ = new QFrame(&window_);
    auto* frameLayout = new QVBoxLayout(frame_);
    edit_ = new QLineEdit(frame_);
    frameLayout->addWidget(edit_);
    plain_ = new QLineEdit(&window_);
    layout->addWidget(button_);
    layout->addWidget(frame_);
    layout->addWidget(plain_);
    platform::SetHelpContextId(window_, 60);
    platform::SetHelpContextId(*button_, 10);
    platform::SetHelpContextId(*frame_, 90);
    other_ = new QPushButton("Other", &otherWindow_);
    window_.show();
    otherWindow_.show();
    // A fatal failure in SetUp keeps the test body from running, so no keys are sent to a window
    // that did not appear.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
  }

  void TearDown() override {
    if (platform::HelpWindow* help = HelpSystem::Instance().Window()) {
      help->close();
      // No event loop runs between tests, so a deletion that close() leaves pending is carried out
      // here. Otherwise a later test that expects Window() to be null could still find the old
      // one.
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  }

  void PressF1(QWidget& widget) {
    widget.setFocus();
    QTest::keyClick(&widget, Qt::Key_F1);
  }

  TempDrive drive_;
  QWidget window_;
  QWidget otherWindow_;
  // The widgets belong to window_ or otherWindow_ through their Qt parents, which delete them.
  QPushButton* button_ = nullptr;
  QFrame* frame_ = nullptr;
  QLineEdit* edit_ = nullptr;
  QLineEdit* plain_ = nullptr;
  QPushButton* other_ = nullptr;
};

TEST_F(HelpTest, F1OpensTheFocusedWidgetsOrItsContainersTopic) {
  struct Case {
    const char* name;
    QWidget* widget;
    int topic;
    const char* title;
  };
  // The nearest number wins: edit_ has none, so the 90 of frame_ is taken before the 60 of
  // window_. plain_ has no numbered container in between and gets 60, and other_ finds none up to
  // its window and gets 0.
  const Case cases[] = {
      {"widget with a number", button_, 10, "Cancel and Clear Log"},
      {"child of a container with one", edit_, 90, "The results grid"},
      {"child of the window only", plain_, 60, "The Quorrel window"},
      {"no number anywhere: contents", other_, 0, "Contents"},
  };
  for (const Case& c : cases) {
    PressF1(*c.widget);
    platform::HelpWindow* help = HelpSystem::Instance().Window();
    ASSERT_NE(help, nullptr) << c.name;
    EXPECT_TRUE(help->isVisible()) << c.name;
    EXPECT_EQ(help->objectName(), "HelpWindow");
    EXPECT_EQ(help->Topic(), c.topic) << c.name;
    EXPECT_EQ(help->TopicTitle(), c.title) << c.name;
    EXPECT_TRUE(help->toPlainText().contains(c.title)) << c.name;
  }
}

// The help window stays above the program's window it was asked from: for a dialog, above the
// window that owns the dialog.
TEST_F(HelpTest, TheHelpWindowIsTransientForTheWindowItWasAskedFrom) {
  // Qt::Window makes this a window of its own although it has a parent; window_ still owns and
  // deletes it.
  auto* dialog = new QWidget(&window_, Qt::Window);
  auto* dialogEdit = new QLineEdit(dialog);
  dialog->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
  struct Case {
    const char* name;
    QWidget* widget;
    QWidget* owner;
  };
  const Case cases[] = {
      {"a control of the window", button_, &window_},
      {"a control of another window", other_, &otherWindow_},
      {"a control of a dialog the window owns", dialogEdit, &window_},
  };
  // The help window is not closed between cases, so its transient parent has to follow each
  // request: window_, then otherWindow_, then window_ again for the dialog.
  for (const Case& c : cases) {
    c.widget->window()->activateWindow();
    PressF1(*c.widget);
    platform::HelpWindow* help = HelpSystem::Instance().Window();
    ASSERT_NE(help, nullptr) << c.name;
    // A widget has a window handle only once its native window exists, so this is checked before
    // the handle is used.
    ASSERT_NE(help->windowHandle(), nullptr) << c.name;
    EXPECT_EQ(help->windowHandle()->transientParent(), c.owner->windowHandle()) << c.name;
  }
}

TEST_F(HelpTest, EscClosesTheHelpWindowAndNothingElse) {
  PressF1(*button_);
  platform::HelpWindow* help = HelpSystem::Instance().Window();
  ASSERT_NE(help, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(help));
  QTest::keyClick(help, Qt::Key_Escape);
  EXPECT_FALSE(help->isVisible());
  EXPECT_TRUE(window_.isVisible());
}

TEST_F(HelpTest, OtherKeysAndModifiedF1AreLeftAlone) {
  QTest::keyClick(edit_, Qt::Key_A);
  QTest::keyClick(edit_, Qt::Key_F1, Qt::ShiftModifier);
  // Neither a letter nor Shift+F1 may create the help window, while the letter must still reach
  // the text box.
  EXPECT_EQ(HelpSystem::Instance().Window(), nullptr);
  EXPECT_EQ(edit_->text(), "a");
}

TEST_F(HelpTest, TopicLinksOpenTheirTopic) {
  // other_ has no help number, so the contents open first and the link really changes the topic,
  // from 0 to 10.
  PressF1(*other_);
  platform::HelpWindow* help = HelpSystem::Instance().Window();
  ASSERT_NE(help, nullptr);
  // Emitting the signal stands in for a mouse click, which would need the link's position in the
  // laid out text.
  emit help->anchorClicked(QUrl("topic:10"));
  EXPECT_EQ(help->Topic(), 10);
  EXPECT_EQ(help->TopicTitle(), "Cancel and Clear Log");
}

TEST_F(HelpTest, MissingFileIsReportedInTheWindow) {
  // Replaces the path given in SetUp; the next test's SetUp sets a valid one again.
  HelpSystem::Instance().SetHelpFile(drive_.Path("Missing.hlp"));
  PressF1(*button_);
  platform::HelpWindow* help = HelpSystem::Instance().Window();
  ASSERT_NE(help, nullptr);
  EXPECT_TRUE(help->isVisible());
  EXPECT_TRUE(help->toPlainText().contains("Cannot open the help file"))
      << help->toPlainText().toStdString();
  EXPECT_TRUE(help->toPlainText().contains("Missing.hlp"));
  EXPECT_EQ(help->TopicTitle(), "");
}

TEST_F(HelpTest, MissingTopicIsReportedInTheWindow) {
  // kHelpFile has no topic 77. The widget's own number takes precedence, so the window's 60 must
  // not be used as a substitute.
  platform::SetHelpContextId(*plain_, 77);
  PressF1(*plain_);
  platform::HelpWindow* help = HelpSystem::Instance().Window();
  ASSERT_NE(help, nullptr);
  EXPECT_TRUE(help->toPlainText().contains("There is no help topic 77"))
      << help->toPlainText().toStdString();
  EXPECT_EQ(help->TopicTitle(), "");
}

// The program's own help file has every topic its windows name, each with a title.
TEST(ProgramHelpFileTest, HasContentsAndEveryContextNumber) {
  QFile source(QUORREL_HELP_SOURCE);
  ASSERT_TRUE(source.open(QIODevice::ReadOnly));
  TempDrive drive;
  drive.WriteFile("QUORREL.HLP", source.readAll().toStdString());
  platform::HelpWindow help;
  for (const int topic : {0, 10, 40, 60, 90}) {
    help.ShowTopic(drive.Path("QUORREL.HLP"), topic);
    EXPECT_FALSE(help.TopicTitle().isEmpty()) << "topic " << topic;
    // More than 200 characters of plain text are required, so a title with only a stub below it
    // does not pass.
    EXPECT_GT(help.toPlainText().size(), 200) << "topic " << topic << " says too little";
  }
}

}  // namespace
