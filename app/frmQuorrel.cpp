#include "app/frmQuorrel.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QPushButton>
#include <QShortcut>

#include "data/ConfigureEngine.h"
#include "data/ControlDatabase.h"
#include "platform/core/Error.h"
#include "platform/files/ProgramDirectory.h"
#include "platform/toolkit/DBGrid.h"
#include "platform/toolkit/DataControl.h"
#include "platform/toolkit/DoEvents.h"
#include "platform/toolkit/HelpSystem.h"
#include "platform/toolkit/HelpWindow.h"
#include "platform/toolkit/MessageBox.h"
#include "platform/toolkit/MousePointer.h"
#include "platform/toolkit/UserInputBlock.h"
#include "run/GoToWork.h"
#include "ui/ListPage.h"
#include "ui/ResultsPage.h"

namespace quorrel {

namespace {

constexpr const char* kHelpFileName = "QUORREL.HLP";

bool Shown(const QWidget& widget) {
  return !widget.isHidden();
}

}  // namespace

frmQuorrel::CallsOut frmQuorrel::CallsOut::Defaults() {
  return {[] { ConfigureEngine(); }, [](RunWindow& window) { GoToWork(window); }};
}

frmQuorrel::frmQuorrel(CallsOut callsOut) : callsOut_(std::move(callsOut)) {
  BuildControls();
  ConnectControls();
}

frmQuorrel::~frmQuorrel() = default;

void frmQuorrel::ConnectControls() {
  connect(cmdBegin_, &QPushButton::clicked, this, &frmQuorrel::BeginClick);
  connect(cmdCancel_, &QPushButton::clicked, this, &frmQuorrel::CancelClick);
  connect(cmdBack_, &QPushButton::clicked, this, &frmQuorrel::BackClick);
  connect(cmdNext_, &QPushButton::clicked, this, &frmQuorrel::NextClick);
  connect(cmdFinish_, &QPushButton::clicked, this, &frmQuorrel::FinishClick);
  connect(cmdClearLog_, &QPushButton::clicked, this, &frmQuorrel::ClearLogClick);

  // Clear Log is the window's cancel button: Esc anywhere in the window presses it, but only
  // while it is shown. Until then the shortcut is off and Esc goes where it would go anyway.
  connect(escape_, &QShortcut::activated, this, [this] {
    if (Shown(*cmdClearLog_))
      cmdClearLog_->click();
  });
}

platform::DBGrid& frmQuorrel::DBGrid1() {
  return frameSelectFiles_->DBGrid1();
}
platform::DBGrid& frmQuorrel::DBGrid2() {
  return results_->DBGrid2();
}

void frmQuorrel::Load() {
  show();
  platform::DoEvents();
  platform::DBGrid& grid = DBGrid1();
  grid.SetColumnWidth(1, 2600);
  grid.SetColumnWidth(2, 700);
  grid.SetColumnWidth(3, 700);
  tag_ = "Page1";
  BindHelpFile();
  callsOut_.configureEngine();
}

std::string frmQuorrel::HelpFileName(const std::string& programDirectory) {
  const auto first = programDirectory.find_first_not_of(' ');
  const auto last = programDirectory.find_last_not_of(' ');
  const bool endsInBackslash = first != std::string::npos && programDirectory[last] == '\\';
  return programDirectory + (endsInBackslash ? "" : "\\") + kHelpFileName;
}

void frmQuorrel::BindHelpFile() {
  platform::HelpSystem::Instance().SetHelpFile(HelpFileName(platform::ProgramDirectory()));
}

// Next runs under the busy pointer, which returns to the default whatever the transition
// did; a failed binding is reported while the pointer is still busy, as the program's other
// procedures report their errors before their exit steps.
void frmQuorrel::NextClick() {
  platform::SetMousePointer(platform::pointer::kHourglass);
  NextTransition();
  platform::SetMousePointer(platform::pointer::kDefault);
}

void frmQuorrel::NextTransition() {
  const PageState before = CurrentPage();
  if (tag_ == "Page1") {
    cmdBack_->setEnabled(true);
    welcome_->hide();
    if (auto error = Bind(*data1_, control::kFilesTable, DBGrid1())) {
      return Abandon(before, *error);
    }
    frameSelectFiles_->show();
    tag_ = "Page2";
  } else if (tag_ == "Page2") {
    frameSelectFiles_->hide();
    working_->show();
    tag_ = "Page3";
  } else if (tag_ == "Page3") {
    working_->hide();
    tag_ = "Page4";
    if (auto error = Bind(*data2_, control::kLogQuery, DBGrid2())) {
      return Abandon(before, *error);
    }
    results_->show();
    ShowClearLog();
  }
  // "Page4" and "Main Form": nothing.
}

void frmQuorrel::BackClick() {
  BackTransition();
}

void frmQuorrel::BackTransition() {
  const PageState before = CurrentPage();
  if (tag_ == "Page2") {
    welcome_->show();
    frameSelectFiles_->hide();
    tag_ = "Page1";
    cmdBack_->setEnabled(false);
  } else if (tag_ == "Page3") {
    working_->hide();
    frameSelectFiles_->show();
    // A run closes Data1's cursor, and Finish may start from page 1 before Data1 was ever
    // bound: the list page is then given a cursor again, so that it shows the list and its
    // buttons work on it. An open cursor is kept, with its current row.
    if (!data1_->HasRecordset() || !data1_->Recordset().IsOpen()) {
      if (auto error = Bind(*data1_, control::kFilesTable, DBGrid1())) {
        return Abandon(before, *error);
      }
    }
    tag_ = "Page2";
  } else if (tag_ == "Page4") {
    results_->hide();
    working_->show();
    if (auto error = Bind(*data1_, control::kFilesTable, DBGrid1())) {
      return Abandon(before, *error);
    }
    tag_ = "Page3";
  }
  // "Page1" and "Main Form": nothing.
}

void frmQuorrel::FinishClick() {
  welcome_->hide();
  frameSelectFiles_->hide();
  results_->hide();
  working_->show();
  tag_ = "Page3";
  cmdNext_->setEnabled(true);
  cmdBack_->setEnabled(true);
  RunMaintenance();
}

void frmQuorrel::BeginClick() {
  RunMaintenance();
}

void frmQuorrel::CancelClick() {
  close();
}

void frmQuorrel::ClearLogClick() {
  results_->ClearLog(*this);
}

// The run lets pending events through at fixed points; while it works, no input reaches the
// program's windows, so no second run starts and no click moves Data1's cursor under it. A
// close request made meanwhile, by the close box or by Cancel, is carried out once the run
// has returned.
void frmQuorrel::RunMaintenance() {
  platform::UserInputBlock block;
  block.DeferClicks(*cmdCancel_);
  callsOut_.goToWork(*this);
}

void frmQuorrel::ShowClearLog() {
  cmdClearLog_->show();
  escape_->setEnabled(true);
}

std::optional<platform::Error> frmQuorrel::Bind(platform::DataControl& source,
                                                const char* recordSource, platform::DBGrid& grid) {
  const std::string previousName = source.DatabaseName();
  const std::string previousSource = source.RecordSource();
  try {
    source.SetDatabaseName(InProgramDirectory(control::kFilesName));
    source.SetRecordSource(recordSource);
    source.Refresh();
    grid.Refresh();
  } catch (const platform::Error& error) {
    source.SetDatabaseName(previousName);
    source.SetRecordSource(previousSource);
    return error;
  }
  return std::nullopt;
}

frmQuorrel::PageState frmQuorrel::CurrentPage() const {
  return {tag_,
          Shown(*welcome_),
          Shown(*frameSelectFiles_),
          Shown(*working_),
          Shown(*results_),
          cmdBack_->isEnabled()};
}

void frmQuorrel::Restore(const PageState& state) {
  tag_ = state.tag;
  welcome_->setVisible(state.welcomeShown);
  frameSelectFiles_->setVisible(state.selectFilesShown);
  working_->setVisible(state.workingShown);
  results_->setVisible(state.resultsShown);
  cmdBack_->setEnabled(state.backEnabled);
}

void frmQuorrel::Abandon(const PageState& state, const platform::Error& error) {
  Restore(state);
  platform::MsgBox("Error:" + error.Description(), platform::msgbox::kExclamation);
}

// The program has one main window; its other windows (the entry dialog, the help window)
// work on it or for it and close with it, so that the program ends.
void frmQuorrel::closeEvent(QCloseEvent* event) {
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (window != this && window->isWindow() && window->isVisible())
      window->close();
  }
  event->accept();
}

}  // namespace quorrel
