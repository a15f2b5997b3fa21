/*
 * Builds the main window over a temporary program directory and drives it to the page a test
 * needs. The constructor fills the directory before a window exists. MakeWindow then swaps the run
 * for a recorder that appends to runs_, and LoadWindow and OpenAt build on it, so calling one of
 * them again replaces the window held in window_.
 */
#include "tests/app/MainWindowFixture.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include "platform/engine/SqliteConnection.h"
#include "platform/toolkit/DataControl.h"
#include "platform/toolkit/MousePointer.h"
#include "platform/toolkit/UserInputBlock.h"
#include "tools/ProgramDirectorySetup.h"

namespace quorrel::test {

namespace {

std::filesystem::path ProgramFolder(const TempDrive& drive, const std::string& folder) {
  // Appending an empty folder would leave a trailing separator on the root.
  return folder.empty() ? drive.Root() : drive.Root() / folder;
}

}  // namespace

MainWindowTest::MainWindowTest(const std::string& programFolder)
    : programDirectory_(ProgramFolder(drive_, programFolder)),
      programDirectoryScope_(programDirectory_) {
  ProgramDirectorySetup(programDirectory_, platform::WorkgroupFile::HashCost::Minimum).Run();
}

MainWindowTest::~MainWindowTest() {
  // The main window is destroyed first, so the loop below closes just what remains.
  window_.reset();
  // Whatever a test left open (the help window, a stand-in dialog) goes with it.
  for (QWidget* window : QApplication::topLevelWidgets())
    window->close();
  platform::SetMousePointer(platform::pointer::kDefault);
}

frmQuorrel& MainWindowTest::MakeWindow(std::function<void(frmQuorrel&)> duringRun) {
  frmQuorrel::CallsOut callsOut = frmQuorrel::CallsOut::Defaults();
  // The lambda reads window_ when a run starts, since it is assigned only after the lambda is
  // made. The state is noted before `duringRun` can change it.
  callsOut.goToWork = [this, duringRun](RunWindow& runWindow) {
    runs_.push_back({window_->Tag(), Shown("Welcome"), Shown("FrameSelectFiles"), Shown("Working"),
                     Shown("Results"), platform::UserInputBlock::Active(),
                     window_->Data1().HasRecordset()});
    if (duringRun)
      duringRun(dynamic_cast<frmQuorrel&>(runWindow));
  };
  window_ = std::make_unique<frmQuorrel>(std::move(callsOut));
  return *window_;
}

frmQuorrel& MainWindowTest::LoadWindow(std::function<void(frmQuorrel&)> duringRun) {
  MakeWindow(std::move(duringRun)).Load();
  return *window_;
}

frmQuorrel& MainWindowTest::OpenAt(const std::string& tag) {
  if (tag == "Main Form")
    return MakeWindow();
  LoadWindow();
  // Loading leads to Page1, so three presses of Next reach Page4; the limit also ends the loop for
  // an unknown tag.
  for (int step = 0; step < 3 && window_->Tag() != tag; ++step)
    Press("cmdNext");
  if (window_->Tag() != tag)
    throw std::logic_error("cannot reach " + tag);
  return *window_;
}

std::string MainWindowTest::DriveProgramDirectory() const {
  return platform::Files().DrivePath(programDirectory_);
}

void MainWindowTest::ExecuteOnControlDatabase(const std::string& sql) const {
  platform::SqliteConnection(ControlDatabase(), platform::SqliteConnection::Mode::ReadWrite)
      .Execute(sql);
}

}  // namespace quorrel::test
