// The wizard with the real maintenance run: what the user's clicks do while the run lets
// pending events through.
#include <qpa/qwindowsysteminterface.h>

#include <QPushButton>
#include <QTest>
#include <QWindow>
#include <atomic>
#include <functional>
#include <ostream>
#include <string_view>

#include "platform/engine/SqliteConnection.h"
#include "platform/engine/SqliteStatement.h"
#include "platform/files/FaultInjectingFileServices.h"
#include "platform/toolkit/DoEvents.h"
#include "tests/app/MainWindowFixture.h"

namespace quorrel::test {
namespace {

// The cases of the tables print as their names.
template <class Case>
requires requires(const Case& c) {
  c.name;
}
void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

int LogRowCount(const std::filesystem::path& controlDatabase) {
  platform::SqliteConnection db(controlDatabase, platform::SqliteConnection::Mode::ReadOnly);
  platform::SqliteStatement count(db, "SELECT count(*) FROM tblLog WHERE Outcome = 'Ok'");
  return count.Step() ? static_cast<int>(count.ColumnInt64(0)) : -1;
}

TEST_F(MainWindowTest, ClicksDuringTheRunChangeNothingUntilItHasReturned) {
  window_ = std::make_unique<frmQuorrel>();  // the real engine configuration and run
  window_->Load();
  Press("cmdNext");
  Press("cmdNext");
  ASSERT_EQ(window_->Tag(), "Page3");
  boxes_.QueueAnswer(6);  // "Ok to begin?"

  int eventPoints = 0;
  std::vector<std::string> tagsDuringRun;
  std::vector<bool> visibleDuringRun;
  platform::ScopedDoEventsHook hook([&] {
    ++eventPoints;
    for (const char* button : {"cmdBegin", "cmdNext", "cmdBack", "cmdCancel"}) {
      QTest::mouseClick(&Control<QPushButton>(button), Qt::LeftButton);
    }
    QTest::keyClick(window_.get(), Qt::Key_N, Qt::AltModifier);
    tagsDuringRun.push_back(window_->Tag());
    visibleDuringRun.push_back(window_->isVisible());
  });
  Press("cmdBegin");

  // One listed file: two event points, one confirmation, and a completed maintenance.
  EXPECT_EQ(eventPoints, 2);
  EXPECT_EQ(tagsDuringRun, (std::vector<std::string>{"Page3", "Page3"}));
  EXPECT_EQ(visibleDuringRun, (std::vector<bool>{true, true}));
  ASSERT_EQ(boxes_.Boxes().size(), 1u);
  EXPECT_EQ(boxes_.Boxes()[0].text, "Ok to begin?");
  EXPECT_EQ(LogRowCount(ControlDatabase()), 6);
  // The run has returned: the page is still the run's, and the Cancel clicked during it now
  // closes the window.
  EXPECT_EQ(window_->Tag(), "Page3");
  EXPECT_TRUE(window_->isVisible());
  EXPECT_TRUE(QTest::qWaitFor([this] { return !window_->isVisible(); }, 5000));
}

// File services that run a hook inside every copy, before the copy itself: the run is then in
// the middle of its backup step, on the step's worker thread, with its input block in place
// and the window's thread painting. A second hook runs in every rename, on the window's
// thread, after the run's event point before the compaction.
class CopyHookFileServices : public platform::FaultInjectingFileServices {
 public:
  CopyHookFileServices(platform::FileServices& inner, std::function<void()> copyHook,
                       std::function<void()> renameHook)
      : FaultInjectingFileServices(inner),
        copyHook_(std::move(copyHook)),
        renameHook_(std::move(renameHook)) {}
  void FileCopy(std::string_view source, std::string_view destination) override {
    if (copyHook_)
      copyHook_();
    FaultInjectingFileServices::FileCopy(source, destination);
  }
  void Rename(std::string_view oldPath, std::string_view newPath) override {
    if (renameHook_)
      renameHook_();
    FaultInjectingFileServices::Rename(oldPath, newPath);
  }

 private:
  std::function<void()> copyHook_;
  std::function<void()> renameHook_;
};

// A click made while the run copies a file, delivered as the window system delivers it: a
// press and a release put on the window system's queue for the main window's QWindow, at
// places in it.
struct ClickDuringCopyCase {
  const char* name;
  const char* pressOn;
  const char* releaseOn;
  bool closesAfterTheRun;
};

class ClickDuringTheCopy : public MainWindowTest,
                           public ::testing::WithParamInterface<ClickDuringCopyCase> {
 protected:
  QPoint PlaceOf(const char* control) {
    QWidget& widget = Control(control);
    return widget.mapTo(window_.get(), widget.rect().center());
  }
};

TEST_P(ClickDuringTheCopy, ReachesTheProgramOnlyAsACancelOnceTheRunIsOver) {
  const ClickDuringCopyCase& c = GetParam();
  window_ = std::make_unique<frmQuorrel>();  // the real engine configuration and run
  window_->Load();
  Press("cmdNext");
  Press("cmdNext");
  ASSERT_EQ(window_->Tag(), "Page3");
  boxes_.QueueAnswer(6);  // "Ok to begin?"

  // Taken on the window's thread: the copy's hook runs on the worker, which touches no widget.
  QWindow* handle = window_->windowHandle();
  ASSERT_NE(handle, nullptr);
  const QPointF press = PlaceOf(c.pressOn);
  const QPointF release = PlaceOf(c.releaseOn);
  const QPointF pressGlobal = handle->mapToGlobal(press.toPoint());
  const QPointF releaseGlobal = handle->mapToGlobal(release.toPoint());

  std::atomic<int> copies = 0;
  int renames = 0;
  bool visibleAfterTheClick = false;
  CopyHookFileServices files(
      drive_.Services(),
      [&] {
        ++copies;
        QWindowSystemInterface::handleMouseEvent(handle, press, pressGlobal, Qt::LeftButton,
                                                 Qt::LeftButton, QEvent::MouseButtonPress);
        QWindowSystemInterface::handleMouseEvent(handle, release, releaseGlobal, Qt::NoButton,
                                                 Qt::LeftButton, QEvent::MouseButtonRelease);
      },
      [&] {
        if (renames++ == 0)
          visibleAfterTheClick = window_->isVisible();
      });
  platform::ScopedFileServices installed(files);
  Press("cmdBegin");

  ASSERT_EQ(copies, 1);
  EXPECT_TRUE(visibleAfterTheClick);
  EXPECT_EQ(LogRowCount(ControlDatabase()), 6);  // the run went on to the end
  EXPECT_EQ(window_->Tag(), "Page3");
  if (c.closesAfterTheRun) {
    EXPECT_TRUE(QTest::qWaitFor([this] { return !window_->isVisible(); }, 5000));
  } else {
    EXPECT_FALSE(QTest::qWaitFor([this] { return !window_->isVisible(); }, 300));
    EXPECT_EQ(window_->Tag(), "Page3");
  }
}

INSTANTIATE_TEST_SUITE_P(
    App, ClickDuringTheCopy,
    ::testing::Values(ClickDuringCopyCase{"OnCancel", "cmdCancel", "cmdCancel", true},
                      ClickDuringCopyCase{"DraggedOffCancel", "cmdCancel", "cmdFinish", false},
                      ClickDuringCopyCase{"OnNext", "cmdNext", "cmdNext", false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorrel::test
