// The log rows a run writes: each AddLogEntry opens its own connection to the control
// database, appends one row and releases the connection, so a maintained file costs six of
// these on top of its copy, repair and compaction.
#include <benchmark/benchmark.h>

#include "bench/BenchDrive.h"
#include "data/MaintenanceLog.h"
#include "platform/files/ProgramDirectory.h"

namespace {

void BM_AddLogEntry(benchmark::State& state) {
  quorrel::bench::BenchDrive drive;
  drive.MakeControlDatabase(10);
  const platform::ScopedProgramDirectory programDirectory(drive.Host(""));
  for (auto _ : state) {
    quorrel::AddLogEntry("B:\\data\\sales.mdb", "Compact file into new file with APB extenstion",
                         "Ok");
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AddLogEntry)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
