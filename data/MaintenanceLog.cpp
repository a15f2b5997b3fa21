#include "data/MaintenanceLog.h"

#include <optional>

#include "data/ControlDatabase.h"
#include "data/ReportedProcedure.h"
#include "data/ResultsView.h"
#include "platform/engine/DatabaseEngine.h"
#include "platform/toolkit/DBGrid.h"
#include "platform/toolkit/DataControl.h"
#include "platform/toolkit/MousePointer.h"

namespace quorrel {

// Both operations open their own Database on every call (over the connection the workspace
// keeps for the control database, see OpenControlDatabase). The Database handle is released
// when the operation returns; the cursor is closed by the exit steps if it was opened, and in
// any case by its destructor.

void AddLogEntry(const std::string& fileName, const std::string& action,
                 const std::string& outcome) {
  platform::Database database;
  std::optional<platform::Recordset> log;
  RunReportingErrors(
      "Add Log Entry",
      [&] {
        database = OpenControlDatabase(control::kFilesName);
        log = database.OpenRecordset(control::kLogTable, platform::RecordsetType::Table);
        log->AddNew();
        log->SetField("FileName", fileName);
        log->SetField("Action", action);
        log->SetField("Outcome", outcome);
        log->Update();
      },
      [&] {
        if (log)
          log->Close();
      });
}

void ClearLogTable(ResultsView& view) {
  platform::Database database;
  std::optional<platform::Recordset> log;
  RunReportingErrors(
      "Clear Log",
      [&] {
        platform::SetMousePointer(platform::pointer::kHourglass);
        // The results page's snapshot holds a read transaction, past which the write-ahead
        // log cannot be folded back: one deletion per commit would make the log grow by a
        // page for every row. The exit steps refresh Data2 in any case, so its snapshot is
        // let go first.
        if (view.Data2().HasRecordset() && view.Data2().Recordset().IsOpen())
          view.Data2().Recordset().Close();
        database = OpenControlDatabase(control::kFilesNameForClearing);
        log = database.OpenRecordset(control::kLogTable);
        // Each deletion takes effect at once: rows deleted before a failure stay deleted.
        while (!log->Eof()) {
          log->Delete();
          log->MoveNext();
        }
      },
      [&] {
        platform::SetMousePointer(platform::pointer::kDefault);
        view.Data2().Refresh();
        view.DBGrid2().Refresh();
        if (log)
          log->Close();
      });
}

}  // namespace quorrel
