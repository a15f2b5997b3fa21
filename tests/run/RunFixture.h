#pragma once

#include <gtest/gtest.h>

#include <QLabel>
#include <QWidget>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/files/FaultInjectingFileServices.h"
#include "platform/toolkit/DataControl.h"
#include "platform/toolkit/Picture.h"
#include "platform/toolkit/ProgressBar.h"
#include "run/RunWindow.h"
#include "tests/support/ControlDatabaseFixture.h"
#include "tests/support/RecordingMessageBoxes.h"

namespace quorrel::test {

// The controls the run drives, in a small window of their own, so that the run can be
// tested apart from the wizard.
class TestRunWindow : public QWidget, public RunWindow {
 public:
  TestRunWindow();

  platform::DataControl& Data1() override { return data1_; }
  platform::ProgressBar& ProgressBar1() override { return progressBar1_; }
  QLabel& Label4() override { return label4_; }
  platform::Picture& Start() override { return start_; }
  platform::Picture& Finish() override { return finish_; }
  void StepTextChanged(const std::string& stepText) override {
    if (onStepText)
      onStepText(stepText);
  }

  // Called with every step text the run sets, at the moment it sets it: the point just before
  // the step's operation, where a test can change the disk under the run.
  std::function<void(const std::string&)> onStepText;

 private:
  platform::DataControl data1_{this};
  platform::ProgressBar progressBar1_{this};
  QLabel label4_{this};
  platform::Picture start_{this};
  platform::Picture finish_{this};
};

struct LogRow {
  std::string fileName;
  std::string action;
  std::string outcome;
  bool operator==(const LogRow&) const = default;
};
void PrintTo(const LogRow& row, std::ostream* out);

// A program directory with a control database on a temporary drive, the run's window, every
// message box recorded and answered, and file services with a fault seam in front of the real
// ones.
class RunTest : public ::testing::Test {
 protected:
  RunTest();

  // Binds Data1 to tblFiles, as entering the list page does.
  void BindData1();
  // Answers "Ok to begin?" with `answer` (none: the run is not expected to ask), then runs.
  void Run(std::optional<int> answer = 6);

  // A sound SQLite database at `name` on the drive with a table of `rows` rows, a third of
  // which were deleted again, so that compaction has free pages to drop. Returns its drive
  // path.
  std::string MakeDatabase(const std::string& name, int rows = 300);
  // Lists `name` (a drive path) in tblFiles.
  void List(const std::string& name, bool include = true);

  std::vector<LogRow> LogRows();
  std::vector<std::string> MessageTexts();
  // The rows of table t of the database at a drive path (-1 when it cannot be read).
  std::int64_t RowsIn(const std::string& drivePath);
  bool Exists(const std::string& drivePath);
  std::uintmax_t SizeOf(const std::string& drivePath);

  ControlDatabaseFixture fixture_;
  platform::FaultInjectingFileServices faults_{fixture_.Drive().Services()};
  platform::ScopedFileServices useFaults_{faults_};
  RecordingMessageBoxes boxes_;
  TestRunWindow window_;
};

}  // namespace quorrel::test
