/*
 * Runs the maintenance over the listed files without a visible window and reports what came of
 * each. Execute() measures the files, binds the hidden window to the list, marks the log and calls
 * GoToWork(), whose progress comes back through hooks; the start of a row records the log's last
 * rowid. Afterwards the logged rows are cut at those marks and FromRows() judges each share. These
 * phases share the results vector, indexed by ordinal less one, so its order must not change
 * between them. The report is written at the end, as JSON lines or as text.
 */
#include "tools/run/UnattendedRun.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdint>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "data/ControlDatabase.h"
#include "platform/core/Error.h"
#include "platform/toolkit/DoEvents.h"
#include "run/FileRecovery.h"
#include "run/GoToWork.h"
#include "tools/run/FillIn.h"
#include "tools/run/HiddenRunWindow.h"
#include "tools/run/ListedFiles.h"
#include "tools/run/ProgressReport.h"
#include "tools/run/RunLog.h"
#include "tools/run/TerminalMessageBoxes.h"

namespace quorrel {
namespace {

// The run's last row for a file that completed every step.
constexpr const char* kLastStepAction = "Delete backup file with RVB extenstion";

// A row that the run began ends as Maintained or Failed. One that it did not begin is NotReached
// when included and Skipped when not.
enum class Outcome { Maintained, Skipped, Failed, NotReached };

// The outcome as the JSON report names it; the text report shows its translation.
const char* OutcomeName(Outcome outcome) {
  // QT_TRANSLATE_NOOP only marks the literals for translation and returns them unchanged, so the
  // JSON names are the same in every language.
  switch (outcome) {
    case Outcome::Maintained:
      return QT_TRANSLATE_NOOP("quorrel-run", "maintained");
    case Outcome::Skipped:
      return QT_TRANSLATE_NOOP("quorrel-run", "skipped");
    case Outcome::Failed:
      return QT_TRANSLATE_NOOP("quorrel-run", "failed");
    case Outcome::NotReached:
      return QT_TRANSLATE_NOOP("quorrel-run", "not reached");
  }
  return "";
}

// One listed row, filled in by stages: file and sizeBefore ahead of the run, outcome and errors
// from the log, sizeAfter last.
struct FileResult {
  ListedFile file;
  Outcome outcome = Outcome::Skipped;
  std::optional<std::int64_t> sizeBefore;
  std::optional<std::int64_t> sizeAfter;
  std::vector<std::string> errors;  // the Action of each error row of the file
};

// An unknown size becomes null rather than 0, which would read as an empty file. The double holds
// whole numbers exactly up to 2^53.
QJsonValue JsonSize(const std::optional<std::int64_t>& size) {
  return size ? QJsonValue(static_cast<double>(*size)) : QJsonValue(QJsonValue::Null);
}

std::string TextSize(const std::optional<std::int64_t>& size) {
  return size ? FillIn(QCoreApplication::translate("quorrel-run", "%1 bytes"),
                       {std::to_string(*size)})
              : FillIn(QCoreApplication::translate("quorrel-run", "missing"));
}

// The compact form has no line breaks, so each object takes one line and a reader can parse the
// output line by line.
void WriteJson(std::ostream& out, const QJsonObject& object) {
  out << QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString() << "\n";
}

// What the run did to a file it began, from the rows it logged for it: maintained when its
// last step's row is there and no error row.
Outcome FromRows(const std::vector<RunLog::Row>& rows, std::vector<std::string>& errors) {
  // Both conditions are needed: a file whose rows stop early without an error row is Failed with
  // an empty error list, and so is a file with no rows at all.
  bool completed = false;
  for (const RunLog::Row& row : rows) {
    if (row.outcome == "Error")
      errors.push_back(row.action);
    else if (row.action == kLastStepAction)
      completed = true;
  }
  return completed && errors.empty() ? Outcome::Maintained : Outcome::Failed;
}

}  // namespace

// `boxes` must be the message box provider in force during the run, since its Declined() is how
// Execute() learns that a question was answered No.
UnattendedRun::UnattendedRun(std::ostream& out, bool json, ProgressReport& progress,
                             const TerminalMessageBoxes& boxes)
    : out_(out), json_(json), progress_(progress), boxes_(boxes) {}

// Returns 2 when the preparation fails or a question is declined, otherwise 0 or 1 by the run's
// error count.
int UnattendedRun::Execute(const std::string& controlDatabase) {
  std::vector<FileResult> results;
  HiddenRunWindow window;
  const RunLog log(controlDatabase);
  std::int64_t baseline = 0;
  try {
    for (ListedFile& file : ReadListedFiles(controlDatabase)) {
      FileResult result;
      // Measured ahead of the recovery and the run, and before the name is moved away with `file`
      // on the next line.
      result.sizeBefore = file.nameIsNull ? std::nullopt : SizeWithJournals(file.name);
      result.file = std::move(file);
      results.push_back(std::move(result));
    }
    // Bound as the window binds it on entering the list page.
    window.Data1().SetDatabaseName(controlDatabase);
    window.Data1().SetRecordSource(control::kFilesTable);
    window.Data1().Refresh();
    // What an interrupted run left is put right first, as the window does at start-up.
    FileRecovery::AtStartUp();
    // Read after the recovery, so that rows logged up to this point are not counted as the run's.
    baseline = log.LastRowId();
  } catch (const platform::Error& error) {
    ReportUnreadableControlDatabase(error);
    // An error from any step of the block ends here, before GoToWork() is entered.
    return 2;
  }

  // Where each row's log rows begin: the last rowid when the run began the row's work.
  std::map<int, std::int64_t> begun;
  const int rows = static_cast<int>(results.size());
  window.OnRowStarted([&](int index) {
    // The fallback if the log cannot be read now: the mark of the highest ordinal begun so far, or
    // the baseline for the first row.
    std::int64_t mark = begun.empty() ? baseline : begun.rbegin()->second;
    try {
      mark = log.LastRowId();
    } catch (const platform::Error&) {
      // The rows keep the earlier mark: at worst a file is given its predecessor's rows.
    }
    begun[index] = mark;
    // Ordinals are 1 and up; the guard keeps the index into `results` in range.
    const std::string& name = index >= 1 && index <= rows
                                  ? results[static_cast<std::size_t>(index - 1)].file.name
                                  : std::string();
    progress_.FileStarted(index, rows, name);
  });
  window.OnStepText([&](const std::string& text) { progress_.Step(text); });
  // Label4 has no change hook of its own here, so its text is read each time this hook is called.
  const platform::ScopedDoEventsHook showStatus(
      [&] { progress_.Status(window.Label4().text().toStdString()); });

  // The row hook fills `begun` while this call runs, so the marks are complete only once it
  // returns.
  const std::int16_t errorCount = GoToWork(window);
  progress_.Finished();

  // A question shown during GoToWork() sets this, so it can be tested only after the call. Nothing
  // is written to out_ in this case.
  if (boxes_.Declined()) {
    std::cerr << FillIn(QCoreApplication::translate(
        "quorrel-run", "quorrel-run: not begun; nothing was changed.\n"));
    return 2;
  }

  std::vector<RunLog::Row> logged;
  try {
    logged = log.RowsAfter(baseline);
  } catch (const platform::Error& error) {
    // The report still goes on with `logged` empty: each file that was begun is then judged from
    // no rows, which makes it Failed.
    std::cerr << FillIn(QCoreApplication::translate(
                            "quorrel-run", "quorrel-run: the log cannot be read back: %1\n"),
                        {error.Description()});
  }
  // A file owns the rows after its own mark up to and including the next file's mark. With marks
  // 10 for row 1 and 14 for row 3, row 1 gets rowids 11 to 14 and row 3 gets 15 and up. This
  // relies on the marks rising with the ordinals.
  for (auto it = begun.begin(); it != begun.end(); ++it) {
    const std::int64_t from = it->second;
    const auto next = std::next(it);
    std::vector<RunLog::Row> own;
    for (const RunLog::Row& row : logged) {
      if (row.rowid > from && (next == begun.end() || row.rowid <= next->second))
        own.push_back(row);
    }
    if (it->first >= 1 && it->first <= rows) {
      FileResult& result = results[static_cast<std::size_t>(it->first - 1)];
      result.outcome = FromRows(own, result.errors);
    }
  }

  int maintained = 0, skipped = 0, failed = 0, notReached = 0;
  std::int64_t reclaimed = 0;
  for (FileResult& result : results) {
    // A row without a mark has no log rows to judge, so its include flag decides the outcome.
    if (!begun.contains(result.file.ordinal))
      result.outcome = result.file.included ? Outcome::NotReached : Outcome::Skipped;
    result.sizeAfter = result.file.nameIsNull ? std::nullopt : SizeWithJournals(result.file.name);
    switch (result.outcome) {
      case Outcome::Maintained:
        ++maintained;
        // Both sizes must be known for a difference. It can be negative: 8000 bytes before and
        // 8192 after add -192.
        if (result.sizeBefore && result.sizeAfter)
          reclaimed += *result.sizeBefore - *result.sizeAfter;
        break;
      case Outcome::Skipped:
        ++skipped;
        break;
      case Outcome::Failed:
        ++failed;
        break;
      case Outcome::NotReached:
        ++notReached;
        break;
    }
  }
  // The run's own error count decides the status, not the tallies above.
  const int status = errorCount == 0 ? 0 : 1;

  for (const FileResult& result : results) {
    // Stays empty unless the file was maintained and both sizes are known; JSON then shows null
    // and the text form uses its shorter line.
    std::optional<std::int64_t> fileReclaimed;
    if (result.outcome == Outcome::Maintained && result.sizeBefore && result.sizeAfter)
      fileReclaimed = *result.sizeBefore - *result.sizeAfter;
    if (json_) {
      QJsonArray errors;
      for (const std::string& action : result.errors)
        errors.append(QString::fromStdString(action));
      // JSON text is Unicode, so the name is decoded as UTF-8 here, while the text form below
      // copies its bytes.
      WriteJson(out_, QJsonObject{
                          {"type", "file"},
                          {"ordinal", result.file.ordinal},
                          {"file", result.file.nameIsNull
                                       ? QJsonValue(QJsonValue::Null)
                                       : QJsonValue(QString::fromStdString(result.file.name))},
                          {"included", result.file.included},
                          {"outcome", OutcomeName(result.outcome)},
                          {"sizeBefore", JsonSize(result.sizeBefore)},
                          {"sizeAfter", JsonSize(result.sizeAfter)},
                          {"reclaimed", JsonSize(fileReclaimed)},
                          {"errors", errors},
                      });
    } else {
      const std::string outcome =
          QCoreApplication::translate("quorrel-run", OutcomeName(result.outcome)).toStdString();
      const std::string name =
          result.file.nameIsNull
              ? QCoreApplication::translate("quorrel-run", "(no name)").toStdString()
              : result.file.name;
      if (fileReclaimed) {
        out_ << FillIn(QCoreApplication::translate("quorrel-run",
                                                   "%1: %2, %3 before, %4 after, %5 bytes "
                                                   "reclaimed\n"),
                       {outcome, name, TextSize(result.sizeBefore), TextSize(result.sizeAfter),
                        std::to_string(*fileReclaimed)});
      } else {
        out_ << FillIn(QCoreApplication::translate("quorrel-run", "%1: %2, %3 before, %4 after\n"),
                       {outcome, name, TextSize(result.sizeBefore), TextSize(result.sizeAfter)});
      }
      for (const std::string& action : result.errors)
        out_ << FillIn(QCoreApplication::translate("quorrel-run", "  error: %1\n"), {action});
    }
  }
  // The "type" member tells this closing line from the "file" lines before it.
  if (json_) {
    WriteJson(out_, QJsonObject{{"type", "summary"},
                                {"maintained", maintained},
                                {"skipped", skipped},
                                {"failed", failed},
                                {"notReached", notReached},
                                {"errorCount", static_cast<int>(errorCount)},
                                {"reclaimed", static_cast<double>(reclaimed)},
                                {"exitStatus", status}});
  } else {
    // The count of files not reached is mentioned only when there are some.
    if (notReached > 0) {
      out_ << FillIn(QCoreApplication::translate("quorrel-run",
                                                 "Files maintained: %1, skipped: %2, failed: %3, "
                                                 "not reached: %4. Errors: %5.\n"),
                     {std::to_string(maintained), std::to_string(skipped), std::to_string(failed),
                      std::to_string(notReached), std::to_string(errorCount)});
    } else {
      out_ << FillIn(QCoreApplication::translate("quorrel-run",
                                                 "Files maintained: %1, skipped: %2, failed: %3. "
                                                 "Errors: %4.\n"),
                     {std::to_string(maintained), std::to_string(skipped), std::to_string(failed),
                      std::to_string(errorCount)});
    }
    out_ << FillIn(QCoreApplication::translate("quorrel-run", "Total reclaimed: %1 bytes.\n"),
                   {std::to_string(reclaimed)});
  }
  out_.flush();
  return status;
}

}  // namespace quorrel
