// The wizard with the real maintenance run: what the user's clicks do while the run lets
// pending events through.
#include <QPushButton>
#include <QTest>

#include "platform/engine/SqliteConnection.h"
#include "platform/engine/SqliteStatement.h"
#include "platform/toolkit/DoEvents.h"
#include "tests/app/MainWindowFixture.h"
#include "tests/support/WaitUntil.h"

namespace quorrel::test {
namespace {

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

}  // namespace
}  // namespace quorrel::test
