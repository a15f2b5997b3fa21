#pragma once

#include <gtest/gtest.h>

#include <QWidget>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "app/frmQuorrel.h"
#include "tests/support/ControlDatabaseFixture.h"
#include "tests/support/RecordingFileDialog.h"
#include "tests/support/RecordingMessageBoxes.h"
#include "tests/support/WindowControls.h"
#include "ui/frmAddItem.h"

namespace platform {
class Recordset;
}  // namespace platform

namespace quorrel::test {

// The real main window over a fresh program directory with an empty control database (an
// engine configured for it by the fixture), message boxes and the open-file dialog answered
// by the test. The run is replaced by `duringRun_`, which the test sets to do what a run
// does to the window (close Data1's cursor, write log rows).
class WizardTest : public ::testing::Test {
 public:
  WizardTest();
  ~WizardTest() override;

  // Loads the window and goes to `tag` ("Page1" to "Page4") by Next alone.
  frmQuorrel& OpenAt(const std::string& tag);

  // A control of the main window by name (the entry dialog's controls are reached through
  // Dialog()).
  template <class T = QWidget>
  T& Control(const char* name) {
    return FindControl<T>(*window_, name);
  }
  void Press(const char* name) { PressButton(*window_, name); }
  // Clicks the DataFileName cell of a row of the list grid (the new row is RowCount()).
  void ClickListRow(int row);
  void DoubleClickListRow(int row);
  // Activates the main window and presses Esc where the focus is.
  void PressEscape();

  // The open entry dialog, or nullptr.
  frmAddItem* Dialog() const { return frmAddItem::OpenFor(*window_); }
  platform::Recordset& Cursor();
  // Runs the deletions that closing windows has queued.
  static void FlushDeletes();

  ControlDatabaseFixture fixture_;
  RecordingMessageBoxes boxes_;
  RecordingFileDialog files_;
  std::function<void(frmQuorrel&)> duringRun_;
  std::unique_ptr<frmQuorrel> window_;
};

// The cases of the tables print as their names.
template <class Case>
requires requires(const Case& c) {
  c.name;
}
void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

// A name for a table's case in the test's own name.
struct CaseName {
  template <class Info>
  std::string operator()(const Info& info) const {
    return info.param.name;
  }
};

}  // namespace quorrel::test
