// The whole maintenance run, as Begin starts it: GoToWork over a hidden window of the run's
// controls, for a list of database files of about 4 MB each (two rows in five deleted, so that
// the compaction has pages to drop). Every iteration starts from fresh copies of the files
// and of the control database, made outside the timing; the boxes are answered at once.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLabel>
#include <QWidget>
#include <filesystem>
#include <string>

#include "bench/BenchDrive.h"
#include "platform/engine/SqliteConnection.h"
#include "platform/files/ProgramDirectory.h"
#include "platform/toolkit/DataControl.h"
#include "platform/toolkit/MessageBox.h"
#include "platform/toolkit/Picture.h"
#include "platform/toolkit/ProgressBar.h"
#include "run/GoToWork.h"
#include "run/RunWindow.h"
#include "tools/ControlDatabaseSchema.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRows = 4000;  // of about 1 KB each

class AnswerYes : public platform::MessageBoxProvider {
 public:
  int Show(const std::string&, int style, const std::string&) override {
    return (style & 7) == platform::msgbox::kYesNo ? platform::msgbox::kYes : platform::msgbox::kOk;
  }
};

class RunControls : public QWidget, public quorrel::RunWindow {
 public:
  platform::DataControl& Data1() override { return data1_; }
  platform::ProgressBar& ProgressBar1() override { return bar_; }
  QLabel& Label4() override { return label_; }
  platform::Picture& Start() override { return start_; }
  platform::Picture& Finish() override { return finish_; }

 private:
  platform::DataControl data1_{this};
  platform::ProgressBar bar_{this};
  QLabel label_{this};
  platform::Picture start_{this};
  platform::Picture finish_{this};
};

void BM_WholeRun(benchmark::State& state) {
  const int files = static_cast<int>(state.range(0));
  quorrel::bench::BenchDrive drive;
  platform::ScopedProgramDirectory programDirectory(drive.Host(""));
  platform::SqliteConnection(drive.Host("template.db"), platform::SqliteConnection::Mode::Create)
      .Execute(
          "CREATE TABLE items (id INTEGER PRIMARY KEY, name TEXT, data BLOB);"
          "CREATE INDEX items_name ON items (name);"
          "BEGIN; WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
          std::to_string(kRows) +
          ") INSERT INTO items SELECT i, 'item ' || i, randomblob(1000) FROM n; COMMIT;"
          "DELETE FROM items WHERE id % 5 IN (1, 3);");
  quorrel::CreateControlDatabase(drive.Host("Files.template"));
  for (int i = 0; i < files; ++i) {
    quorrel::AddListedFile(drive.Host("Files.template"), "B:\\file" + std::to_string(i) + ".mdb",
                           "", "1", true);
  }
  AnswerYes answers;
  platform::ScopedMessageBoxProvider useAnswers(answers);
  for (auto _ : state) {
    state.PauseTiming();
    fs::copy_file(drive.Host("Files.template"), drive.Host("Files.mdb"),
                  fs::copy_options::overwrite_existing);
    for (int i = 0; i < files; ++i) {
      fs::copy_file(drive.Host("template.db"), drive.Host("file" + std::to_string(i) + ".mdb"),
                    fs::copy_options::overwrite_existing);
    }
    RunControls window;
    window.Data1().SetDatabaseName("B:\\Files.mdb");
    window.Data1().SetRecordSource("tblFiles");
    window.Data1().Refresh();
    state.ResumeTiming();
    benchmark::DoNotOptimize(quorrel::GoToWork(window));
  }
  state.SetItemsProcessed(state.iterations() * files);
}
BENCHMARK(BM_WholeRun)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  int qtArgc = 1;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(qtArgc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
