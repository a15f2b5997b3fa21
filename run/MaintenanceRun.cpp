#include "run/MaintenanceRun.h"

#include <QLabel>
#include <future>
#include <limits>
#include <utility>

#include "data/ControlDatabase.h"
#include "data/MaintenanceLog.h"
#include "platform/core/Checked.h"
#include "platform/core/Error.h"
#include "platform/core/ErrorNumber.h"
#include "platform/engine/DatabaseEngine.h"
#include "platform/engine/Recordset.h"
#include "platform/engine/SoundDatabaseCheck.h"
#include "platform/files/FileServices.h"
#include "platform/toolkit/DataControl.h"
#include "platform/toolkit/DoEvents.h"
#include "platform/toolkit/MessageBox.h"
#include "platform/toolkit/MousePointer.h"
#include "platform/toolkit/Picture.h"
#include "platform/toolkit/ProgressBar.h"
#include "platform/toolkit/WorkerStep.h"
#include "run/FileRecovery.h"
#include "run/FreeDiskSpace.h"
#include "run/GoToWork.h"
#include "run/IntentRecord.h"
#include "run/RunWindow.h"
#include "run/TextFunctions.h"

namespace quorrel {
namespace {

constexpr const char* kTitle = "Go To Work";
constexpr const char* kOk = "Ok";
constexpr const char* kError = "Error";
constexpr const char* kNoDataFile = "No Data File";
constexpr const char* kNotEnoughDiskSpace = "Not enough disk space";

// The temporary siblings of a listed file, formed from its file stem.
constexpr const char* kBackupSuffix = "RVB";
constexpr const char* kCompactedSuffix = "APB";
constexpr const char* kSetAsideSuffix = "CRB";

// The file stem is the listed name less its last three characters (the extension), the
// dot kept.
constexpr std::int64_t kExtensionLength = 3;

using platform::msgbox::kExclamation;

}  // namespace

std::int16_t GoToWork(RunWindow& window) {
  MaintenanceRun run(window);
  run.Execute();
  return run.ErrorCount();
}

MaintenanceRun::MaintenanceRun(RunWindow& window) : window_(window) {}

const std::vector<MaintenanceRun::Step>& MaintenanceRun::Program() {
  using M = MaintenanceRun;
  using P = RunPhase;
  static const std::vector<Step> program = {
      // Preparing: count the rows, set up the bar, ask.
      {P::BeforeRows, &M::SetBusyPointer},
      {P::BeforeRows, &M::TakeCursor},
      {P::BeforeRows, &M::ResetErrorCount},
      {P::BeforeRows, &M::MoveToLastRow},
      {P::BeforeRows, &M::TakeRowCount},
      {P::BeforeRows, &M::SetUpProgressBar},
      {P::BeforeRows, &M::ConfirmBegin},
      {P::BeforeRows, &M::StartRowLoop},
      // A row's work: select, check, then the file's steps in order.
      {P::Row, &M::MoveToFirstRow},
      {P::Row, &M::TestInclude},
      {P::Row, &M::ShowProgress},
      {P::Row, &M::ShowRepairingStatus},
      {P::Row, &M::ProcessEventsBeforeRepair},
      {P::Row, &M::TakeNameLength},
      {P::Row, &M::RecoverFile},
      {P::Row, &M::TakeFileStem},
      {P::Row, &M::CheckListedFile},
      {P::Row, &M::TakeFileLength},
      {P::Row, &M::ProbeFreeSpace},
      {P::Row, &M::ApplySpaceRule},
      {P::Row, &M::SetCopyStepText},
      {P::Row, &M::RecordIntent},
      {P::Row, &M::CopyToBackup},
      {P::Row, &M::MarkCopied},
      {P::Row, &M::SetRepairStepText},
      {P::Row, &M::Repair},
      {P::Row, &M::LogRepair},
      {P::Row, &M::ShowCompactingStatus},
      {P::Row, &M::ProcessEventsBeforeCompaction},
      {P::Row, &M::SetCompactStepText},
      {P::Row, &M::Compact},
      {P::Row, &M::MarkCompacted},
      {P::Row, &M::LogCompaction},
      {P::Row, &M::SetFirstRenameStepText},
      {P::Row, &M::RenameListedToSetAside},
      {P::Row, &M::LogFirstRename},
      {P::Row, &M::SetSecondRenameStepText},
      {P::Row, &M::RenameCompactedToListed},
      {P::Row, &M::LogSecondRename},
      {P::Row, &M::SetFirstDeletionStepText},
      {P::Row, &M::VerifyBeforeDeletingSetAside},
      {P::Row, &M::DeleteSetAside},
      {P::Row, &M::LogFirstDeletion},
      {P::Row, &M::SetSecondDeletionStepText},
      {P::Row, &M::VerifyBeforeDeletingBackup},
      {P::Row, &M::KeepBackupOfIncompleteRepair},
      {P::Row, &M::DeleteBackup},
      {P::Row, &M::LogSecondDeletion},
      // NextFile.
      {P::Advancing, &M::MoveToNextRow},
      {P::Advancing, &M::EndFileRecord},
      {P::Advancing, &M::ClearStepText},
      {P::Advancing, &M::AdvanceIndex},
      // FinishRun.
      {P::Finishing, &M::RestorePointer},
      {P::Finishing, &M::EndFileRecord},
      {P::Finishing, &M::ClearStatus},
      {P::Finishing, &M::HideStartPicture},
      {P::Finishing, &M::ShowFinishPicture},
      {P::Finishing, &M::ResetProgress},
      {P::Finishing, &M::CloseCursor},
      {P::Finishing, &M::ShowSummary},
  };
  return program;
}

std::size_t MaintenanceRun::PositionOf(Action action) {
  const std::vector<Step>& program = Program();
  for (std::size_t i = 0; i < program.size(); ++i) {
    if (program[i].action == action)
      return i;
  }
  return program.size();
}

void MaintenanceRun::Execute() {
  // The engine keeps a repaired file locked against other writers until its maintenance is
  // over. However the run ends, no file stays locked after it.
  struct ReleaseAtEnd {
    ~ReleaseAtEnd() { platform::DBEngine().ReleaseMaintenanceLock(); }
  } releaseAtEnd;
  const std::vector<Step>& program = Program();
  const std::size_t nextFile = PositionOf(&MaintenanceRun::MoveToNextRow);
  const std::size_t finishRun = PositionOf(&MaintenanceRun::RestorePointer);
  std::size_t at = 0;
  std::optional<std::string> failure;
  while (at < program.size()) {
    const Step& step = program[at];
    jump_.reset();
    previousFailure_ = std::exchange(failure, std::nullopt);
    try {
      (this->*step.action)();
      at = jump_.value_or(at + 1);
    } catch (const platform::Error& error) {
      // The failing action does not complete; no continuation runs it again.
      switch (HandleError(error, step.phase)) {
        case Continuation::NextAction:
          failure = error.Description();
          at = at + 1;
          break;
        case Continuation::NextFile:
          at = nextFile;
          break;
        case Continuation::FinishRun:
          at = finishRun;
          break;
        case Continuation::EndRun:
          return;
      }
    }
  }
}

// --- Preparing -------------------------------------------------------------------------

void MaintenanceRun::SetBusyPointer() {
  platform::SetMousePointer(platform::pointer::kHourglass);
}

void MaintenanceRun::TakeCursor() {
  cursor_ = &window_.Data1().Recordset();
}

void MaintenanceRun::ResetErrorCount() {
  errorCount_ = 0;
}

void MaintenanceRun::MoveToLastRow() {
  // So that the count covers every row.
  if (!cursor_->Eof())
    cursor_->MoveLast();
}

void MaintenanceRun::TakeRowCount() {
  rowCount_ = platform::ToInt16(cursor_->RecordCount());
}

void MaintenanceRun::SetUpProgressBar() {
  platform::ProgressBar& bar = window_.ProgressBar1();
  bar.SetMin(0);
  bar.SetMax(platform::ToInt16(std::int64_t{rowCount_} + 1));
  bar.setVisible(true);
}

void MaintenanceRun::ConfirmBegin() {
  if (platform::MsgBox("Ok to begin?", platform::msgbox::kYesNo | platform::msgbox::kQuestion,
                       "Confirm Begin") != platform::msgbox::kYes) {
    GoOnAt(&MaintenanceRun::RestorePointer);
  }
}

void MaintenanceRun::StartRowLoop() {
  index_ = 1;
  if (index_ > rowCount_)
    GoOnAt(&MaintenanceRun::RestorePointer);
}

// --- A row's work ------------------------------------------------------------------------

void MaintenanceRun::MoveToFirstRow() {
  if (index_ == 1)
    cursor_->MoveFirst();
}

void MaintenanceRun::TestInclude() {
  // The value's text form against "True": Yes reads "True", No "False". Null compares as
  // unknown, which is no difference, so a row without a value is maintained.
  const platform::Variant include = cursor_->Field("Include");
  if (!include.IsNull() && include.ToText() != "True")
    GoOnAt(&MaintenanceRun::MoveToNextRow);
}

void MaintenanceRun::ShowProgress() {
  window_.ProgressBar1().SetValue(index_);
}

void MaintenanceRun::ShowRepairingStatus() {
  window_.Label4().setText(QString::fromStdString("Repairing: " + ListedNameJoined()));
}

void MaintenanceRun::ProcessEventsBeforeRepair() {
  platform::DoEvents();
}

void MaintenanceRun::TakeNameLength() {
  nameLength_ = platform::ToInt16(Len(ListedName()));
}

void MaintenanceRun::TakeFileStem() {
  const std::string listed = ListedName();
  if (nameLength_ < kExtensionLength) {
    throw platform::Error(platform::err::kInvalidProcedureCall,
                          platform::StandardDescription(platform::err::kInvalidProcedureCall) +
                              ": the listed name \"" + listed +
                              "\" is too short to lose a three-letter extension");
  }
  // The file operations use the spelling on disk; a listed name that differs from it only in
  // letter case keeps the file under the name other programs know it by, siblings included.
  const platform::FileStatus status = platform::Files().Status(listed);
  dataFile_ = status.Exists() ? status.diskName : listed;
  fileStem_ = Left(dataFile_, Len(dataFile_) - kExtensionLength);
  compacted_ = {};
  repair_ = {};
  ahead_ = {};
}

void MaintenanceRun::CheckListedFile() {
  // Before anything reads the file: a symbolic link would be replaced by a detached copy (the
  // swap turns it into a file of its own), and the program's own control database or
  // workgroup file would be locked by the repair under the program that logs to it. Names that
  // are no regular file at all are refused by the file services at the file length, before
  // anything opens them; a missing name is left to the steps that follow, which report it as
  // they always have.
  const platform::FileStatus status = platform::Files().Status(DataFile());
  if (!status.Exists())
    return;
  if (status.kind == platform::FileStatus::Kind::kSymbolicLink) {
    throw platform::Error(platform::err::kPathFileAccess,
                          platform::StandardDescription(platform::err::kPathFileAccess) + ": " +
                              DataFile() +
                              " is a symbolic link, not a file; list the file it points to");
  }
  for (const char* own : {control::kFilesName, control::kWorkgroupName}) {
    if (status.SameFile(platform::Files().Status(InProgramDirectory(own)))) {
      throw platform::Error(
          platform::err::kOpenedExclusively,
          "The database '" + DataFile() + "' is in use by Quorrel itself; it was not maintained.");
    }
  }
}

void MaintenanceRun::TakeFileLength() {
  // The journals that the copy carries along take room on the disk as well.
  fileLength_ = platform::Files().FileLenWithJournals(DataFile());
}

void MaintenanceRun::ProbeFreeSpace() {
  freeBytes_ = GetFreeDiskSpace(fileStem_);
}

void MaintenanceRun::ApplySpaceRule() {
  // Both tests are made: the product overflows for a file longer than 715,827,882 bytes,
  // whatever the probe said.
  const std::int64_t product = 3 * std::int64_t{fileLength_};
  if (product > std::numeric_limits<std::int32_t>::max()) {
    throw platform::Error(platform::err::kOverflow,
                          platform::StandardDescription(platform::err::kOverflow) + ": " +
                              DataFile() + " is " + std::to_string(fileLength_) +
                              " bytes long; three times that exceeds 2,147,483,647");
  }
  const auto needed = static_cast<std::int32_t>(product);
  const bool unknown = freeBytes_ == -1;
  if (unknown || freeBytes_ < needed) {
    throw platform::Error(RunErrorPolicy::kNotEnoughDiskSpace);
  }
}

void MaintenanceRun::SetCopyStepText() {
  SetStepText("Copying " + ListedName());
}

void MaintenanceRun::RecoverFile() {
  const std::string name = ListedName();
  const FileRecovery recovery(MaintenanceRecord::InProgramDirectory());
  if (const std::optional<FileRecovery::Report> report = recovery.Recover(name))
    AddLogEntry(name, report->action, report->sound ? kOk : kError);
}

void MaintenanceRun::RecordIntent() {
  const IntentRecord intent(MaintenanceRecord::InProgramDirectory());
  try {
    intent.Begin(DataFile(), fileStem_);
  } catch (const platform::Error& error) {
    // Without the record nothing of the file may change: whatever the reason, the file is
    // left as it is and the run goes on with the next one.
    if (error.Number() == platform::err::kPathFileAccess)
      throw;
    throw platform::Error(platform::err::kPathFileAccess,
                          "Path/File access error: the maintenance record cannot be written (" +
                              error.Description() + ")");
  }
  intentFor_ = DataFile();
}

void MaintenanceRun::MarkCopied() {
  // Reached also after a copy that failed as a missing file: only a copy that raised nothing
  // is complete.
  if (!previousFailure_)
    IntentRecord(MaintenanceRecord::InProgramDirectory())
        .Mark(DataFile(), MaintenanceRecord::Step::kCopied);
}

void MaintenanceRun::MarkCompacted() {
  if (!previousFailure_)
    IntentRecord(MaintenanceRecord::InProgramDirectory())
        .Mark(DataFile(), MaintenanceRecord::Step::kCompacted);
}

void MaintenanceRun::EndFileRecord() {
  if (!intentFor_)
    return;
  const std::string name = std::exchange(intentFor_, std::nullopt).value();
  IntentRecord(MaintenanceRecord::InProgramDirectory()).End(name, !repair_.Complete());
}

// The copy, the repair, the compaction and the deletions each run on a worker thread while the
// window's thread only paints (platform::RunOnWorkerThread). For the step's duration the step's
// file descriptors and engine connection are the worker's: it reads the names it is given and
// nothing else of the run, and the run's state, the cursor, the controls and the log stay the
// window's thread's, untouched until the step has returned. A step's error comes back on the
// window's thread and reaches HandleError() as before.
//
// The copy only reads the listed file, and so does the integrity check that the repair would
// otherwise make first thing: the check runs beside the copy, on a thread of its own, and its
// verdict is the repair's when nothing has changed the file by the time the repair holds its
// lock (AdvanceCheck). The copy is complete, and the check done, before the step returns.
void MaintenanceRun::CopyToBackup() {
  const std::string backup = Sibling(kBackupSuffix);
  ahead_ = platform::OnWorkerThread([&] {
    std::future<platform::AdvanceCheck> check = platform::DBEngine().StartAdvanceCheck(DataFile());
    platform::Files().FileCopy(DataFile(), backup);
    return check.get();
  });
}

void MaintenanceRun::SetRepairStepText() {
  SetStepText("Repairing " + ListedName());
}

void MaintenanceRun::Repair() {
  repair_ = platform::OnWorkerThread(
      [&] { return platform::DBEngine().RepairDatabase(DataFile(), std::move(ahead_)); });
}

void MaintenanceRun::LogRepair() {
  Log("Repair");
}

void MaintenanceRun::ShowCompactingStatus() {
  window_.Label4().setText(QString::fromStdString("Compacting: " + ListedNameJoined()));
}

void MaintenanceRun::ProcessEventsBeforeCompaction() {
  platform::DoEvents();
}

void MaintenanceRun::SetCompactStepText() {
  SetStepText("Compacting " + ListedName());
}

void MaintenanceRun::Compact() {
  const std::string compacted = Sibling(kCompactedSuffix);
  compacted_ = platform::OnWorkerThread([&] {
    platform::DBEngine().CompactDatabase(DataFile(), compacted);
    return platform::Files().Status(compacted);
  });
}

void MaintenanceRun::LogCompaction() {
  Log("Compact file into new file with APB extenstion");
}

void MaintenanceRun::SetFirstRenameStepText() {
  SetStepText("Renaming " + ListedName() + " with CRB exenstion");
}

void MaintenanceRun::RenameListedToSetAside() {
  platform::Files().Rename(DataFile(), Sibling(kSetAsideSuffix));
}

void MaintenanceRun::LogFirstRename() {
  LogStep("Rename orignal as .CRB");
}

void MaintenanceRun::SetSecondRenameStepText() {
  SetStepText("Renaming " + Sibling(kCompactedSuffix) + " with MDB exenstion");
}

void MaintenanceRun::RenameCompactedToListed() {
  platform::Files().Rename(Sibling(kCompactedSuffix), DataFile());
}

void MaintenanceRun::LogSecondRename() {
  LogStep("Rename new file to orginal file name");
}

void MaintenanceRun::SetFirstDeletionStepText() {
  SetStepText("Deleting " + Sibling(kSetAsideSuffix));
}

void MaintenanceRun::VerifyBeforeDeletingSetAside() {
  VerifyListedName();
}

// Removing a large file's last name frees its blocks before unlink() returns, which on
// some filesystems takes long enough to be seen: on the worker, as the copy. The set-aside
// file is the one the repair locked, and the lock's descriptor keeps its blocks: once its
// name is gone the lock lets go on a thread of its own, and the blocks are freed while the
// run goes on (the engine's next maintenance call, or the end of the run, waits for it).
void MaintenanceRun::DeleteSetAside() {
  const std::string setAside = Sibling(kSetAsideSuffix);
  platform::OnWorkerThread([&] {
    platform::Files().Kill(setAside);
    platform::DBEngine().ReleaseMaintenanceLockInBackground();
  });
}

void MaintenanceRun::LogFirstDeletion() {
  Log("Delete backup file with CRB extenstion");
}

void MaintenanceRun::SetSecondDeletionStepText() {
  SetStepText("Deleting " + Sibling(kBackupSuffix));
}

void MaintenanceRun::VerifyBeforeDeletingBackup() {
  VerifyListedName();
}

void MaintenanceRun::KeepBackupOfIncompleteRepair() {
  // The backup was taken before the repair: of a damaged file that could not be read in full,
  // it is the only copy that holds what a better tool might still recover.
  if (repair_.Complete())
    return;
  throw platform::Error(RunErrorPolicy::kBackupKept,
                        "The backup " + Sibling(kBackupSuffix) +
                            " was kept: the repair could not read everything (" +
                            repair_.Shortfall() + ")");
}

void MaintenanceRun::DeleteBackup() {
  const std::string backup = Sibling(kBackupSuffix);
  platform::OnWorkerThread([&] { platform::Files().Kill(backup); });
}

void MaintenanceRun::LogSecondDeletion() {
  Log("Delete backup file with RVB extenstion");
}

// --- NextFile ----------------------------------------------------------------------------

void MaintenanceRun::MoveToNextRow() {
  // At the last row the cursor stays where it is.
  if (index_ < rowCount_)
    cursor_->MoveNext();
}

void MaintenanceRun::ClearStepText() {
  SetStepText(" ");
}

void MaintenanceRun::AdvanceIndex() {
  index_ = platform::ToInt16(std::int64_t{index_} + 1);
  if (index_ <= rowCount_)
    GoOnAt(&MaintenanceRun::MoveToFirstRow);
}

// --- FinishRun ---------------------------------------------------------------------------

void MaintenanceRun::RestorePointer() {
  platform::SetMousePointer(platform::pointer::kDefault);
}

void MaintenanceRun::ClearStatus() {
  window_.Label4().setText(QString());
}

void MaintenanceRun::HideStartPicture() {
  window_.Start().setVisible(false);
}

void MaintenanceRun::ShowFinishPicture() {
  window_.Finish().setVisible(true);
}

void MaintenanceRun::ResetProgress() {
  window_.ProgressBar1().SetValue(0);
}

void MaintenanceRun::CloseCursor() {
  window_.Data1().Recordset().Close();
}

void MaintenanceRun::ShowSummary() {
  if (errorCount_ >= 1) {
    platform::MsgBox(RunErrorPolicy::SummaryMessage(errorCount_), platform::msgbox::kOkOnly,
                     "Attention");
  }
}

// --- Errors ------------------------------------------------------------------------------

Continuation MaintenanceRun::HandleError(const platform::Error& error, RunPhase phase) {
  // The count saturates rather than overflowing inside the handler, where an error could not
  // be handled again.
  if (errorCount_ < std::numeric_limits<std::int16_t>::max())
    ++errorCount_;
  // Taken once: writing the row runs other code, and the row and every message of this error
  // carry this description. `error` is the caught exception, which nothing changes meanwhile.
  const std::int32_t number = error.Number();
  const std::string& description = error.Description();
  const RunErrorPolicy::Rule rule = RunErrorPolicy::RuleFor(number);

  if (rule.fileName != RunErrorPolicy::RowFileName::None) {
    const std::string fileName = rule.fileName == RunErrorPolicy::RowFileName::ListedName
                                     ? ListedNameForErrorRow()
                                     : kNoDataFile;
    const std::string reason = rule.reason == RunErrorPolicy::Reason::NotEnoughDiskSpace
                                   ? kNotEnoughDiskSpace
                                   : description;
    AddLogEntry(fileName, RunErrorPolicy::RowAction(stepText_, reason), kError);
  }
  switch (rule.messages) {
    case RunErrorPolicy::Messages::None:
      break;
    case RunErrorPolicy::Messages::WhileStep:
      platform::MsgBox(RunErrorPolicy::WhileStepMessage(description, stepText_), kExclamation,
                       kTitle);
      break;
    case RunErrorPolicy::Messages::NotEnoughDiskSpace:
      platform::MsgBox(std::string("Error:") + kNotEnoughDiskSpace, kExclamation, kTitle);
      break;
    case RunErrorPolicy::Messages::WhileStepThenDescription:
      platform::MsgBox(RunErrorPolicy::WhileStepMessage(description, stepText_), kExclamation,
                       kTitle);
      platform::MsgBox("Error:" + description, kExclamation, kTitle);
      break;
  }
  return RunErrorPolicy::ContinuationFor(number, phase);
}

std::string MaintenanceRun::ListedName() const {
  return cursor_->Field("DataFileName").ToText();
}

std::string MaintenanceRun::ListedNameJoined() const {
  const platform::Variant name = cursor_->Field("DataFileName");
  return name.IsNull() ? std::string() : name.ToText();
}

std::string MaintenanceRun::ListedNameForErrorRow() const {
  try {
    return window_.Data1().Recordset().Field("DataFileName").ToText();
  } catch (const platform::Error&) {
    return kNoDataFile;
  }
}

void MaintenanceRun::VerifyListedName() const {
  const platform::FileStatus listed = platform::Files().Status(DataFile());
  const bool compactedInPlace = listed.kind == platform::FileStatus::Kind::kRegular &&
                                listed.SameFile(compacted_) && listed.size == compacted_.size;
  if (compactedInPlace ||
      (listed.kind == platform::FileStatus::Kind::kRegular &&
       platform::SoundDatabaseCheck::Passes(platform::Files().HostPath(DataFile())))) {
    return;
  }
  throw platform::Error(RunErrorPolicy::kListedNameNotVerified,
                        "The listed name " + DataFile() +
                            " does not hold the maintained database; " + Sibling(kSetAsideSuffix) +
                            " and " + Sibling(kBackupSuffix) + " were kept");
}

void MaintenanceRun::LogStep(const std::string& action) const {
  if (!previousFailure_) {
    Log(action);
    return;
  }
  AddLogEntry(ListedName(), RunErrorPolicy::RowAction(stepText_, *previousFailure_), kError);
}

void MaintenanceRun::SetStepText(std::string text) {
  stepText_ = std::move(text);
  window_.StepTextChanged(stepText_);
}

void MaintenanceRun::Log(const std::string& action) const {
  AddLogEntry(ListedName(), action, kOk);
}

}  // namespace quorrel
