// The results page over a log of 1,000,000 rows, drawn offscreen: Data2 opens qryLogResults
// as a read-only snapshot and DBGrid2 (the page's size and columns) draws its first screen;
// then, on a freshly bound page, the grid is scrolled to the last row. Peak memory is the resident
// set's high-water mark over the timed work, reset before it (/proc/self/clear_refs), in MiB; kept
// memory is what is still resident with the page shown, above what was resident before it was
// bound.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QScrollBar>
#include <fstream>
#include <memory>
#include <string>

#include "bench/BenchDrive.h"
#include "platform/engine/SqliteConnection.h"
#include "platform/toolkit/DBGrid.h"
#include "platform/toolkit/DataControl.h"

namespace {

constexpr int kLogRows = 1000000;

// A line of /proc/self/status ("VmHWM:", "VmRSS:") in MiB.
double StatusMiB(const std::string& key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(key, 0) == 0)
      return std::stod(line.substr(key.size())) / 1024.0;
  }
  return 0;
}

void ResetPeak() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

class LogPage {
 public:
  LogPage() {
    drive_.MakeControlDatabase(10);
    platform::SqliteConnection(drive_.Host("Files.mdb"),
                               platform::SqliteConnection::Mode::ReadWrite)
        .Execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                 std::to_string(kLogRows) +
                 ") INSERT INTO tblLog (FileName, Action, Outcome) "
                 "SELECT 'B:\\data\\file' || (i % 200) || '.mdb', "
                 "'Compact file into new file with APB extenstion', 'Ok' FROM n");
    using A = platform::GridColumn::Alignment;
    grid_.SetColumns({{"Date Time", "LogDateTime", "General Date", 1665, A::Left, true},
                      {"File Name", "FileName", "", 2460, A::Left, true},
                      {"Action", "Action", "", 2370, A::Left, true},
                      {"Outcome", "Outcome", "", 795, A::Left, true}});
    grid_.resize(513, 241);  // 7695 x 3615 twips
    grid_.show();
  }

  // Binds Data2 as the page navigation does and draws the first screen.
  void Show() {
    data2_.SetDatabaseName("B:\\Files.mdb");
    data2_.SetRecordSource("qryLogResults");
    data2_.SetRecordsetType(platform::RecordsetType::Snapshot);
    grid_.SetDataSource(&data2_);
    data2_.Refresh();
    grid_.Refresh();
    QApplication::processEvents();  // the view lays its rows out from the event loop
    benchmark::DoNotOptimize(grid_.grab());
  }

  void Unbind() {
    grid_.SetDataSource(nullptr);
    if (data2_.HasRecordset() && data2_.Recordset().IsOpen())
      data2_.Recordset().Close();
  }

  platform::DBGrid& Grid() { return grid_; }

 private:
  quorrel::bench::BenchDrive drive_;
  platform::DataControl data2_;
  platform::DBGrid grid_;
};

std::unique_ptr<LogPage>& SharedSlot() {
  static std::unique_ptr<LogPage> page;
  return page;
}

LogPage& Shared() {
  if (!SharedSlot())
    SharedSlot() = std::make_unique<LogPage>();
  return *SharedSlot();
}

void BM_LogPageFirstScreen(benchmark::State& state) {
  LogPage& page = Shared();
  double peak = 0;
  double kept = 0;
  for (auto _ : state) {
    state.PauseTiming();
    page.Unbind();
    const double before = StatusMiB("VmRSS:");
    ResetPeak();
    state.ResumeTiming();
    page.Show();
    state.PauseTiming();
    peak = std::max(peak, StatusMiB("VmHWM:") - before);
    kept = std::max(kept, StatusMiB("VmRSS:") - before);
    state.ResumeTiming();
  }
  state.counters["peak_MiB"] = peak;
  state.counters["kept_MiB"] = kept;
}
BENCHMARK(BM_LogPageFirstScreen)->Unit(benchmark::kMillisecond)->Iterations(5);

// From the first screen of a freshly bound page to the last screen drawn.
void BM_LogPageScrollToEnd(benchmark::State& state) {
  LogPage& page = Shared();
  for (auto _ : state) {
    state.PauseTiming();
    page.Unbind();
    page.Show();
    QScrollBar* bar = page.Grid().verticalScrollBar();
    state.ResumeTiming();
    bar->setValue(bar->maximum());
    QApplication::processEvents();
    benchmark::DoNotOptimize(page.Grid().grab());
    state.PauseTiming();
    const QModelIndex bottom = page.Grid().indexAt(QPoint(5, page.Grid().viewport()->height() - 5));
    state.counters["last_row_shown"] = bottom.row();  // 999,999: the end was reached
    state.ResumeTiming();
  }
}
BENCHMARK(BM_LogPageScrollToEnd)->Unit(benchmark::kMillisecond)->Iterations(5);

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
