// The dynaset a bound grid and the run walk: a cursor over tblFiles with 10,000 rows.
// Opening it (the first keys only; the rest as they are needed), MoveLast with RecordCount
// (as the run counts the rows: every key), ValueAt across every row and column (a grid
// scrolled from top to bottom) and ValueAt over one screen of cells again and again (a grid
// repainting).
#include <benchmark/benchmark.h>

#include <string>

#include "bench/BenchDrive.h"
#include "platform/engine/Database.h"

namespace {

constexpr int kRows = 10000;
const char* const kColumns[] = {"FileID", "DataFileName", "FileDescription", "Version", "Include"};

// B:\Files.mdb with kRows listed files, and a connection to it.
class Setting {
 public:
  Setting() {
    drive_.MakeControlDatabase(kRows);
    database_ = drive_.Engine().Workspaces(0).OpenDatabase("B:\\Files.mdb");
  }

  platform::Recordset Open() const {
    return database_.OpenRecordset("tblFiles", platform::RecordsetType::Dynaset);
  }

 private:
  quorrel::bench::BenchDrive drive_;
  platform::Database database_;
};

Setting& Shared() {
  static Setting setting;
  return setting;
}

void BM_OpenDynaset(benchmark::State& state) {
  const Setting& setting = Shared();
  for (auto _ : state) {
    platform::Recordset cursor = setting.Open();
    benchmark::DoNotOptimize(cursor.Eof());
  }
}
BENCHMARK(BM_OpenDynaset)->Unit(benchmark::kMillisecond);

void BM_OpenMoveLastAndCount(benchmark::State& state) {
  const Setting& setting = Shared();
  for (auto _ : state) {
    platform::Recordset cursor = setting.Open();
    cursor.MoveLast();
    benchmark::DoNotOptimize(cursor.RecordCount());
  }
}
BENCHMARK(BM_OpenMoveLastAndCount)->Unit(benchmark::kMillisecond);

void BM_ValueAtEveryRow(benchmark::State& state) {
  const platform::Recordset cursor = Shared().Open();
  for (auto _ : state) {
    for (int row = 0; row < kRows; ++row) {
      for (const char* column : kColumns)
        benchmark::DoNotOptimize(cursor.ValueAt(row, column));
    }
  }
  state.SetItemsProcessed(state.iterations() * kRows * 5);
}
BENCHMARK(BM_ValueAtEveryRow)->Unit(benchmark::kMillisecond);

void BM_ValueAtOneScreen(benchmark::State& state) {
  const platform::Recordset cursor = Shared().Open();
  const int first = kRows / 2;
  for (auto _ : state) {
    for (int row = first; row < first + 20; ++row) {
      for (const char* column : kColumns)
        benchmark::DoNotOptimize(cursor.ValueAt(row, column));
    }
  }
  state.SetItemsProcessed(state.iterations() * 20 * 5);
}
BENCHMARK(BM_ValueAtOneScreen)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
