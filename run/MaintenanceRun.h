#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/AdvanceCheck.h"
#include "platform/engine/RepairReport.h"
#include "platform/files/FileStatus.h"
#include "run/RunErrorPolicy.h"

namespace platform {
class Error;
class Recordset;
}  // namespace platform

namespace quorrel {

class RunWindow;

// One maintenance run over the rows of the window's Data1 cursor: for every included row, the
// listed database file is checked for space, backed up, repaired, compacted, swapped in under
// its listed name, and its two leftovers deleted, with a log row after each completed step.
//
// The run is written as its sequence of actions (Program()), each one a member function, in
// the order they run; a few of them say where the run goes on instead of the next action
// (the confirmation, the include test, the loop). Every error an action raises goes to
// HandleError(), which applies RunErrorPolicy and continues the run where the policy says.
// An object runs once.
class MaintenanceRun {
 public:
  explicit MaintenanceRun(RunWindow& window);

  // Runs the whole run; returns when it is over. Throws nothing but faults that are not the
  // platform's errors (such as running out of memory).
  void Execute();
  // The errors the run's policy has handled so far: after Execute(), the summary's number.
  std::int16_t ErrorCount() const { return errorCount_; }

 private:
  using Action = void (MaintenanceRun::*)();
  struct Step {
    RunPhase phase;
    Action action;
  };
  static const std::vector<Step>& Program();
  static std::size_t PositionOf(Action action);

  // Preparing.
  void SetBusyPointer();
  void TakeCursor();
  void ResetErrorCount();
  void MoveToLastRow();
  void TakeRowCount();
  void SetUpProgressBar();
  void ConfirmBegin();
  void StartRowLoop();
  // A row's work.
  void MoveToFirstRow();
  void TestInclude();
  void ShowProgress();
  void ShowRepairingStatus();
  void ProcessEventsBeforeRepair();
  void TakeNameLength();
  // Puts right what an interrupted maintenance of the file left, before anything else.
  void RecoverFile();
  void TakeFileStem();
  void CheckListedFile();
  void TakeFileLength();
  void ProbeFreeSpace();
  void ApplySpaceRule();
  void SetCopyStepText();
  // Records, durably, that the file is under maintenance and what the run will make.
  void RecordIntent();
  void CopyToBackup();
  void MarkCopied();
  void SetRepairStepText();
  void Repair();
  void LogRepair();
  void ShowCompactingStatus();
  void ProcessEventsBeforeCompaction();
  void SetCompactStepText();
  void Compact();
  void MarkCompacted();
  void LogCompaction();
  void SetFirstRenameStepText();
  void RenameListedToSetAside();
  void LogFirstRename();
  void SetSecondRenameStepText();
  void RenameCompactedToListed();
  void LogSecondRename();
  void SetFirstDeletionStepText();
  void VerifyBeforeDeletingSetAside();
  void DeleteSetAside();
  void LogFirstDeletion();
  void SetSecondDeletionStepText();
  void VerifyBeforeDeletingBackup();
  void KeepBackupOfIncompleteRepair();
  void DeleteBackup();
  void LogSecondDeletion();
  // At NextFile and FinishRun: the file's maintenance is over, however it ended.
  void EndFileRecord();
  // NextFile.
  void MoveToNextRow();
  void ClearStepText();
  void AdvanceIndex();
  // FinishRun.
  void RestorePointer();
  void ClearStatus();
  void HideStartPicture();
  void ShowFinishPicture();
  void ResetProgress();
  void CloseCursor();
  void ShowSummary();

  Continuation HandleError(const platform::Error& error, RunPhase phase);
  void GoOnAt(Action action) { jump_ = PositionOf(action); }

  // The current row's DataFileName; raises when it is Null or there is no current row.
  std::string ListedName() const;
  // The same as it reads when joined to a text: Null reads as nothing.
  std::string ListedNameJoined() const;
  // The name an error row carries: the current row's DataFileName, or "No Data File" when
  // there is no current row to read.
  std::string ListedNameForErrorRow() const;
  // The name the file operations use: the listed name as it is spelt on disk, so that the
  // maintained file keeps that spelling (the listed name where nothing of that name exists).
  const std::string& DataFile() const { return dataFile_; }
  std::string Sibling(const char* suffix) const { return fileStem_ + suffix; }
  // Raises 50002 unless the listed name holds the compacted file the compaction verified, or
  // else a database that opens and passes quick_check: no copy of a file is deleted before.
  void VerifyListedName() const;
  // Sets the step text that error rows and messages name, and tells the window.
  void SetStepText(std::string text);
  // Writes the "Ok" row of a step; where the step itself failed with 53 and the run went on,
  // an error row for it instead, so that no "Ok" stands for a step that did not take place.
  void LogStep(const std::string& action) const;
  void Log(const std::string& action) const;

  RunWindow& window_;
  platform::Recordset* cursor_ = nullptr;
  std::int16_t errorCount_ = 0;
  std::int16_t rowCount_ = 0;
  std::int16_t index_ = 0;
  std::string stepText_;
  std::int16_t nameLength_ = 0;
  std::string dataFile_;
  std::string fileStem_;
  std::int32_t fileLength_ = 0;
  std::int32_t freeBytes_ = 0;
  std::optional<std::size_t> jump_;
  // The compacted file as the compaction left it, checked against the listed name before the
  // file's copies are deleted.
  platform::FileStatus compacted_;
  // What the repair of the current file could not carry over; the backup copy is kept when it
  // is not complete.
  platform::RepairReport repair_;
  // The integrity check made beside the backup copy, for the repair that follows it.
  platform::AdvanceCheck ahead_;
  // The description of the error that the action just before this one raised, when the run
  // went on with this action after it (53); empty otherwise.
  std::optional<std::string> previousFailure_;
  // The listed name whose maintenance the record holds as under way.
  std::optional<std::string> intentFor_;
};

}  // namespace quorrel
