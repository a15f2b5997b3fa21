// The bound grid over a dynaset of 10,000 listed files, drawn offscreen: binding it (cursor
// opened, rows counted, first screen drawn), repainting one screen again and again (the
// values come from the grid's row cache, not the database), and scrolling a screen at a
// time from top to bottom (each new screen reads its rows once).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QApplication>
#include <QScrollBar>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/BenchDrive.h"
#include "platform/toolkit/DBGrid.h"
#include "platform/toolkit/DataControl.h"

namespace {

namespace fs = std::filesystem;
constexpr int kRows = 10000;

// B:\Files.mdb with kRows listed files, and the list page's grid bound to a data control
// over tblFiles.
class Setting {
 public:
  Setting() {
    drive_.MakeControlDatabase(kRows);
    data_.SetDatabaseName("B:\\Files.mdb");
    data_.SetRecordSource("tblFiles");
    using A = platform::GridColumn::Alignment;
    grid_.SetColumns({{"FileID", "FileID", "", 735, A::Right, false},
                      {"DataFileName", "DataFileName", "", 2600, A::Left, true},
                      {"FileDescription", "FileDescription", "", 700, A::Left, false},
                      {"Version", "Version", "", 700, A::Center, true},
                      {"Include", "Include", "Yes/No", 810, A::General, true}});
    grid_.SetAllowAddNew(true);
    grid_.SetDataSource(&data_);
    grid_.resize(297, 225);  // the list page's grid, 4455 x 3375 twips
  }
  ~Setting() { grid_.SetDataSource(nullptr); }

  platform::DataControl& Data() { return data_; }
  platform::DBGrid& Grid() { return grid_; }

 private:
  quorrel::bench::BenchDrive drive_;
  platform::DataControl data_;
  platform::DBGrid grid_;
};

// Made at first use and destroyed by main() while the application still exists: widgets
// must not outlive it.
std::unique_ptr<Setting>& SharedSlot() {
  static std::unique_ptr<Setting> setting;
  return setting;
}

Setting& Shared() {
  if (!SharedSlot())
    SharedSlot() = std::make_unique<Setting>();
  return *SharedSlot();
}

void BM_BindAndDrawFirstScreen(benchmark::State& state) {
  Setting& setting = Shared();
  for (auto _ : state) {
    setting.Data().Refresh();
    setting.Grid().Refresh();
    benchmark::DoNotOptimize(setting.Grid().grab());
  }
}
BENCHMARK(BM_BindAndDrawFirstScreen)->Unit(benchmark::kMillisecond);

void BM_RepaintOneScreen(benchmark::State& state) {
  Setting& setting = Shared();
  setting.Data().Refresh();
  setting.Grid().Refresh();
  for (auto _ : state)
    benchmark::DoNotOptimize(setting.Grid().grab());
}
BENCHMARK(BM_RepaintOneScreen)->Unit(benchmark::kMicrosecond);

void BM_ScrollTopToBottom(benchmark::State& state) {
  Setting& setting = Shared();
  setting.Data().Refresh();
  setting.Grid().Refresh();
  QScrollBar* bar = setting.Grid().verticalScrollBar();
  std::int64_t screens = 0;
  for (auto _ : state) {
    setting.Grid().Refresh();  // an empty row cache, as after binding
    for (int value = bar->minimum(); value <= bar->maximum(); value += bar->pageStep()) {
      bar->setValue(value);
      benchmark::DoNotOptimize(setting.Grid().grab());
      ++screens;
    }
  }
  state.counters["screens"] =
      benchmark::Counter(static_cast<double>(screens), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ScrollTopToBottom)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  SharedSlot().reset();
  return 0;
}
