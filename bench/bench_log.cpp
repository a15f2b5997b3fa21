// The log rows a run writes: each AddLogEntry opens its own Database on the control database,
// appends one row and releases it, so a maintained file costs six of these on top of its copy,
// repair and compaction. The connection beneath is the one the workspace keeps for the file
// while it is unchanged, so a row costs its commit rather than an opening of the file.
// Measured with 0, 100,000 and 1,000,000 rows already in tblLog, while another connection
// holds the control database open as the list page's data control does during a run.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/BenchDrive.h"
#include "data/MaintenanceLog.h"
#include "platform/engine/Database.h"
#include "platform/engine/SqliteConnection.h"
#include "platform/files/ProgramDirectory.h"

namespace {

void FillLog(const std::filesystem::path& file, std::int64_t rows) {
  if (rows == 0)
    return;
  platform::SqliteConnection(file, platform::SqliteConnection::Mode::ReadWrite)
      .Execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
               std::to_string(rows) +
               ") INSERT INTO tblLog (FileName, Action, Outcome) "
               "SELECT 'B:\\data\\file' || (i % 200) || '.mdb', "
               "'Compact file into new file with APB extenstion', 'Ok' FROM n");
}

void BM_AddLogEntry(benchmark::State& state) {
  quorrel::bench::BenchDrive drive;
  drive.MakeControlDatabase(10);
  FillLog(drive.Host("Files.mdb"), state.range(0));
  const platform::ScopedProgramDirectory programDirectory(drive.Host(""));
  const platform::Database held =
      drive.Engine().Workspaces(0).OpenDatabase("B:\\Files.mdb");  // as Data1 holds it
  for (auto _ : state) {
    quorrel::AddLogEntry("B:\\data\\sales.mdb", "Compact file into new file with APB extenstion",
                         "Ok");
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AddLogEntry)
    ->ArgName("rows")
    ->Arg(0)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMicrosecond);

// AddLogEntry with no other connection on the control database than the one the workspace
// keeps: the write-ahead log is folded back only by SQLite's checkpoints every 1000 pages.
void BM_AddLogEntryAlone(benchmark::State& state) {
  quorrel::bench::BenchDrive drive;
  drive.MakeControlDatabase(10);
  const platform::ScopedProgramDirectory programDirectory(drive.Host(""));
  for (auto _ : state) {
    quorrel::AddLogEntry("B:\\data\\sales.mdb", "Compact file into new file with APB extenstion",
                         "Ok");
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AddLogEntryAlone)->Unit(benchmark::kMicrosecond);

// The same log row as AddLogEntry writes it (connection, table-type cursor, AddNew, Update,
// release), on a control database in rollback-journal mode (0) or in WAL mode (1), both with
// synchronous FULL: what one row costs in syncs under each journal.
void BM_LogRowByJournal(benchmark::State& state) {
  quorrel::bench::BenchDrive drive;
  drive.MakeControlDatabase(10);
  FillLog(drive.Host("Files.mdb"), state.range(1));
  const bool wal = state.range(0) != 0;
  {
    platform::SqliteConnection connection(drive.Host("Files.mdb"),
                                          platform::SqliteConnection::Mode::ReadWrite);
    connection.Execute(wal ? "PRAGMA journal_mode=WAL" : "PRAGMA journal_mode=DELETE");
  }
  platform::Workspace& workspace = drive.Engine().Workspaces(0);
  const platform::Database held = workspace.OpenDatabase("B:\\Files.mdb");
  for (auto _ : state) {
    const platform::Database database = workspace.OpenDatabase("B:\\Files.mdb");
    platform::Recordset log = database.OpenRecordset("tblLog", platform::RecordsetType::Table);
    log.AddNew();
    log.SetField("FileName", std::string("B:\\data\\sales.mdb"));
    log.SetField("Action", std::string("Compact file into new file with APB extenstion"));
    log.SetField("Outcome", std::string("Ok"));
    log.Update();
    log.Close();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LogRowByJournal)
    ->ArgNames({"wal", "rows"})
    ->ArgsProduct({{0, 1}, {0, 1000000}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
