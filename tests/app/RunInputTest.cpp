// The wizard with the real maintenance run: what the user's clicks do while the run lets
// pending events through.
#include <QPushButton>
#include <QTest>
#include <QWindow>
#include <functional>
#include <ostream>
#include <string_view>

#include "platform/engine/SqliteConnection.h"
#include "platform/engine/SqliteStatement.h"
#include "platform/files/FaultInjectingFileServices.h"
#include "platform/toolkit/DoEvents.h"
#include "tests/app/MainWindowFixture.h"
#include "tests/support/WaitUntil.h"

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
  EXPECT_TRUE(WaitUntil([this] { return !window_->isVisible(); }));
}

// File services that run a hook inside every copy, before the copy itself: the run is then in
// the middle of its backup step, with its input block in place.
class CopyHookFileServices : public platform::FaultInjectingFileServices {
 public:
  CopyHookFileServices(platform::FileServices& inner, std::function<void()> hook)
      : FaultInjectingFileServices(inner), hook_(std::move(hook)) {}
  void FileCopy(std::string_view source, std::string_view destination) override {
    if (hook_)
      hook_();
    FaultInjectingFileServices::FileCopy(source, destination);
  }

 private:
  std::function<void()> hook_;
};

// A click made while the run copies a file, delivered as the window system delivers it: a
// press and a release addressed to the main window's QWindow at places in it.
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

  int copies = 0;
  bool visibleAfterTheClick = false;
  CopyHookFileServices files(drive_.Services(), [&] {
    ++copies;
    QWindow* handle = window_->windowHandle();
    ASSERT_NE(handle, nullptr);
    QTest::mousePress(handle, Qt::LeftButton, {}, PlaceOf(c.pressOn));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, PlaceOf(c.releaseOn));
    platform::DoEvents();
    visibleAfterTheClick = window_->isVisible();
  });
  platform::ScopedFileServices installed(files);
  Press("cmdBegin");

  ASSERT_EQ(copies, 1);
  EXPECT_TRUE(visibleAfterTheClick);
  EXPECT_EQ(LogRowCount(ControlDatabase()), 6);  // the run went on to the end
  EXPECT_EQ(window_->Tag(), "Page3");
  if (c.closesAfterTheRun) {
    EXPECT_TRUE(WaitUntil([this] { return !window_->isVisible(); }));
  } else {
    EXPECT_FALSE(WaitUntil([this] { return !window_->isVisible(); }, 300));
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
