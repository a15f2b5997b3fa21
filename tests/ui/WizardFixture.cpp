/*
 * Drives the real main window for tests through simulated clicks and keys. OpenAt() has to come
 * first, since it creates the window that the click, key and cursor methods dereference. The
 * destructor takes down the windows that are left and resets the mouse pointer, so that one test
 * does not affect the next.
 */
#include "tests/ui/WizardFixture.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include "platform/engine/Recordset.h"
#include "platform/toolkit/DBGrid.h"
#include "platform/toolkit/DataControl.h"
#include "platform/toolkit/MousePointer.h"

namespace quorrel::test {

WizardTest::WizardTest() = default;

WizardTest::~WizardTest() {
  window_.reset();
  for (QWidget* window : QApplication::topLevelWidgets())
    window->close();
  FlushDeletes();
  platform::SetMousePointer(platform::pointer::kDefault);
}

frmQuorrel& WizardTest::OpenAt(const std::string& tag) {
  frmQuorrel::CallsOut callsOut;
  // The fixture has configured the engine already.
  callsOut.configureEngine = [] {};
  // duringRun_ is looked up when the run starts, so a test may set it after OpenAt().
  callsOut.goToWork = [this](RunWindow& window) {
    if (duringRun_)
      duringRun_(dynamic_cast<frmQuorrel&>(window));
  };
  window_ = std::make_unique<frmQuorrel>(std::move(callsOut));
  window_->Load();
  // Three presses lead from the first page to the fourth; "Page3" takes two. An unknown tag ends
  // in the throw below.
  for (int step = 0; step < 3 && window_->Tag() != tag; ++step)
    Press("cmdNext");
  if (window_->Tag() != tag)
    throw std::logic_error("cannot reach " + tag);
  return *window_;
}

namespace {

QPoint RowCentre(platform::DBGrid& grid, int row) {
  return grid.visualRect(grid.model()->index(row, 1)).center();
}

}  // namespace

void WizardTest::ClickListRow(int row) {
  platform::DBGrid& grid = window_->DBGrid1();
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, RowCentre(grid, row));
}

void WizardTest::DoubleClickListRow(int row) {
  platform::DBGrid& grid = window_->DBGrid1();
  QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, RowCentre(grid, row));
}

void WizardTest::PressEscape() {
  window_->activateWindow();
  // A failed ASSERT returns from this method only; the calling test goes on.
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  QWidget* focus = QApplication::focusWidget();
  ASSERT_NE(focus, nullptr);
  QTest::keyClick(focus, Qt::Key_Escape);
}

platform::Recordset& WizardTest::Cursor() {
  return window_->Data1().Recordset();
}

void WizardTest::FlushDeletes() {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace quorrel::test
