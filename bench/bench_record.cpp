// What the maintenance record costs a run, per file: recording the intent before the copy,
// marking the copy and the compaction, and ending the record after the last deletion, each a
// durable change of the record file (a write over one of its two slots and a data sync, once the
// file exists). With other entries in the record (siblings left behind for other files) every
// change rewrites them too.
// Also the look-up that each row makes before its work when there is nothing to recover.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/BenchDrive.h"
#include "run/FileRecovery.h"
#include "run/IntentRecord.h"
#include "run/MaintenanceRecord.h"

namespace {

using quorrel::MaintenanceRecord;

constexpr const char* kListed = "B:\\sales.mdb";
constexpr const char* kStem = "B:\\sales.";

// `others` entries for files that left a backup copy behind.
std::vector<MaintenanceRecord::Entry> Others(int others) {
  std::vector<MaintenanceRecord::Entry> entries;
  for (int i = 0; i < others; ++i) {
    MaintenanceRecord::Entry entry;
    entry.listedName = "B:\\other" + std::to_string(i) + ".mdb";
    entry.fileStem = "B:\\other" + std::to_string(i) + ".";
    entry.siblings = {{"RVB", 2049, static_cast<std::uint64_t>(1000 + i)}};
    entries.push_back(entry);
  }
  return entries;
}

void BM_RecordOfOneFile(benchmark::State& state) {
  quorrel::bench::BenchDrive drive;
  const MaintenanceRecord record(drive.Host("Maintenance.rec"));
  record.Save(Others(static_cast<int>(state.range(0))));
  const quorrel::IntentRecord intent(record);
  for (auto _ : state) {
    intent.Begin(kListed, kStem);
    intent.Mark(kListed, MaintenanceRecord::Step::kCopied);
    intent.Mark(kListed, MaintenanceRecord::Step::kCompacted);
    intent.End(kListed);
  }
  state.SetLabel("per file: intent, two steps, end");
}
BENCHMARK(BM_RecordOfOneFile)->Arg(0)->Arg(100)->Unit(benchmark::kMicrosecond);

void BM_LookUpBeforeTheWork(benchmark::State& state) {
  quorrel::bench::BenchDrive drive;
  const MaintenanceRecord record(drive.Host("Maintenance.rec"));
  record.Save(Others(static_cast<int>(state.range(0))));
  const quorrel::FileRecovery recovery(record);
  for (auto _ : state)
    benchmark::DoNotOptimize(recovery.Recover(kListed));
}
BENCHMARK(BM_LookUpBeforeTheWork)->Arg(0)->Arg(100)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
