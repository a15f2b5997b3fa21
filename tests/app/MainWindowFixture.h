#pragma once

#include <gtest/gtest.h>

#include <QWidget>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/frmQuorrel.h"
#include "platform/engine/DatabaseEngine.h"
#include "platform/files/ProgramDirectory.h"
#include "tests/support/RecordingMessageBoxes.h"
#include "tests/support/TempDrive.h"
#include "tests/support/WindowControls.h"

namespace quorrel::test {

// The main window over a real program directory: a fresh temporary drive "Q:" whose folder
// `programFolder` ("" for the drive's root) is the program directory, set up as the setup
// tool sets it up (control database listing one sample database, workgroup file, settings),
// a fresh database engine, and message boxes recorded and answered.
//
// The run is replaced by a recorder (the run has its own tests): each call notes the window
// as the run found it. Everything else is the program's own.
class MainWindowTest : public ::testing::Test {
 public:
  // The window as the run found it when it was called.
  struct RunCall {
    std::string tag;
    bool welcomeShown;
    bool selectFilesShown;
    bool workingShown;
    bool resultsShown;
    bool inputBlocked;
    bool data1HasCursor;
  };

  explicit MainWindowTest(const std::string& programFolder = "Quorrel");
  ~MainWindowTest() override;

  // Makes the window (tag "Main Form", not shown). `duringRun` runs inside each recorded run.
  frmQuorrel& MakeWindow(std::function<void(frmQuorrel&)> duringRun = {});
  // Makes the window and runs its load handler, the real engine configuration included.
  frmQuorrel& LoadWindow(std::function<void(frmQuorrel&)> duringRun = {});
  // Loads the window and goes to `tag` ("Main Form", "Page1" to "Page4") by Next alone.
  frmQuorrel& OpenAt(const std::string& tag);

  template <class T = QWidget>
  T& Control(const char* name) {
    return FindControl<T>(*window_, name);
  }
  bool Shown(const char* name) { return !Control(name).isHidden(); }

  void Press(const char* name) { PressButton(*window_, name); }

  // The program directory in drive form and as a host path.
  std::string DriveProgramDirectory() const;
  const std::filesystem::path& HostProgramDirectory() const { return programDirectory_; }
  std::filesystem::path ControlDatabase() const { return programDirectory_ / "Files.mdb"; }
  // Runs SQL on the control database through a connection of its own (to break it).
  void ExecuteOnControlDatabase(const std::string& sql) const;

  TempDrive drive_;
  std::filesystem::path programDirectory_;
  platform::ScopedProgramDirectory programDirectoryScope_;
  platform::DatabaseEngine engine_;
  platform::ScopedDatabaseEngine engineScope_{engine_};
  RecordingMessageBoxes boxes_;
  std::vector<RunCall> runs_;
  std::unique_ptr<frmQuorrel> window_;
};

}  // namespace quorrel::test
