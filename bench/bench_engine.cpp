// The dynaset a bound grid and the run walk: a cursor over tblFiles with 10,000 rows.
// Opening it (the keys are read at once), MoveLast with RecordCount (as the run counts the
// rows), ValueAt across every row and column (a grid scrolled from top to bottom) and
// ValueAt over one screen of cells again and again (a grid repainting).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/engine/DatabaseEngine.h"
#include "platform/engine/SqliteConnection.h"
#include "platform/engine/WorkgroupFile.h"
#include "platform/files/DriveMap.h"
#include "platform/files/PosixFileServices.h"
#include "tools/ControlDatabaseSchema.h"

namespace {

namespace fs = std::filesystem;
constexpr int kRows = 10000;
const char* const kColumns[] = {"FileID", "DataFileName", "FileDescription", "Version", "Include"};

// A temporary drive B: with Files.mdb of kRows listed files and a logged-on engine.
class Setting {
 public:
  Setting() {
    std::string name = (fs::temp_directory_path() / "quorrel-bench-XXXXXX").string();
    root_ = ::mkdtemp(name.data());
    platform::DriveMap drives = platform::DriveMap::Default();
    drives.Map('B', root_);
    services_ = std::make_unique<platform::PosixFileServices>(std::move(drives));
    installedServices_ = std::make_unique<platform::ScopedFileServices>(*services_);

    quorrel::CreateControlDatabase(root_ / "Files.mdb");
    platform::SqliteConnection(root_ / "Files.mdb", platform::SqliteConnection::Mode::ReadWrite)
        .Execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                 std::to_string(kRows) +
                 ") INSERT INTO tblFiles (DataFileName, FileDescription, Version, Include) "
                 "SELECT 'C:\\data\\file' || i || '.mdb', 'Listed file ' || i, '1.' || i, "
                 "-(i % 2) FROM n");
    platform::WorkgroupFile::Create(root_ / "System.mdw")
        .AddUser("Test User", "bench", platform::WorkgroupFile::HashCost::Minimum);
    engine_.SetSystemDB("B:\\System.mdw");
    engine_.SetDefaultUser("Test User");
    engine_.SetDefaultPassword("bench");
    installedEngine_ = std::make_unique<platform::ScopedDatabaseEngine>(engine_);
    database_ = engine_.Workspaces(0).OpenDatabase("B:\\Files.mdb");
  }
  ~Setting() {
    database_ = platform::Database();
    installedEngine_.reset();
    installedServices_.reset();
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  platform::Recordset Open() const {
    return database_.OpenRecordset("tblFiles", platform::RecordsetType::Dynaset);
  }

 private:
  fs::path root_;
  std::unique_ptr<platform::PosixFileServices> services_;
  std::unique_ptr<platform::ScopedFileServices> installedServices_;
  platform::DatabaseEngine engine_;
  std::unique_ptr<platform::ScopedDatabaseEngine> installedEngine_;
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
