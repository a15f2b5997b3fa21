// Whole-file maintenance on a generated database of about 100 MB, two fifths of it free pages:
// the engine's repair and compaction together (as the run calls them for one file), and the
// pieces they are made of next to a plain copy of the file: quick_check, integrity_check and
// VACUUM INTO. A repair of the same file with five overwritten leaf pages shows what a salvage
// costs. Every iteration works on a fresh copy, made outside the timing.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchDrive.h"
#include "platform/engine/DatabaseEngine.h"
#include "platform/engine/SqliteConnection.h"
#include "platform/engine/SqliteStatement.h"

namespace {

namespace fs = std::filesystem;
using platform::SqliteConnection;
using platform::SqliteStatement;

constexpr int kRows = 100000;     // of about 1 KB each
constexpr int kDeletedEvery = 5;  // with two rows in five deleted
constexpr std::size_t kDamagedLeaves = 5;

// B: with the template database and a logged-on engine.
class Setting {
 public:
  Setting() {
    SqliteConnection(Template(), SqliteConnection::Mode::Create)
        .Execute(
            "CREATE TABLE items (id INTEGER PRIMARY KEY, name TEXT, data BLOB);"
            "CREATE INDEX items_name ON items (name);"
            "BEGIN; WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE "
            "i < " +
            std::to_string(kRows) +
            ") INSERT INTO items SELECT i, 'item ' || i, randomblob(1000) FROM n; COMMIT;"
            "DELETE FROM items WHERE id % " +
            std::to_string(kDeletedEvery) + " IN (1, 3);");
  }

  fs::path Template() const { return drive_.Host("template.db"); }
  fs::path Host(const std::string& name) const { return drive_.Host(name); }
  platform::DatabaseEngine& Engine() { return drive_.Engine(); }

  // A fresh copy of the template as `name`, with nothing beside it.
  void Fresh(const std::string& name) const {
    Remove(name);
    fs::copy_file(Template(), Host(name));
  }
  void Remove(const std::string& name) const {
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
      fs::remove(Host(name + suffix));
  }

 private:
  quorrel::bench::BenchDrive drive_;
};

Setting& Shared() {
  static Setting setting;
  return setting;
}

void Report(benchmark::State& state) {
  state.counters["MB"] =
      static_cast<double>(fs::file_size(Shared().Template())) / (1024.0 * 1024.0);
}

void BM_Copy(benchmark::State& state) {
  Setting& setting = Shared();
  for (auto _ : state) {
    setting.Remove("copy.db");
    fs::copy_file(setting.Template(), setting.Host("copy.db"));
  }
  setting.Remove("copy.db");
  Report(state);
}

void Check(benchmark::State& state, const char* pragma) {
  Setting& setting = Shared();
  for (auto _ : state) {
    SqliteConnection connection(setting.Template(), SqliteConnection::Mode::ReadOnly);
    SqliteStatement check(connection, pragma);
    if (!check.Step() || check.ColumnText(0) != "ok")
      state.SkipWithError("check failed");
  }
  Report(state);
}

void BM_QuickCheck(benchmark::State& state) {
  Check(state, "PRAGMA quick_check");
}
void BM_IntegrityCheck(benchmark::State& state) {
  Check(state, "PRAGMA integrity_check");
}

void BM_VacuumInto(benchmark::State& state) {
  Setting& setting = Shared();
  for (auto _ : state) {
    state.PauseTiming();
    setting.Remove("vacuumed.db");
    state.ResumeTiming();
    SqliteConnection connection(setting.Template(), SqliteConnection::Mode::ReadOnly);
    SqliteStatement vacuum(connection, "VACUUM INTO ?1");
    vacuum.BindText(1, setting.Host("vacuumed.db").string());
    vacuum.Step();
  }
  state.counters["compacted_MB"] =
      static_cast<double>(fs::file_size(setting.Host("vacuumed.db"))) / (1024.0 * 1024.0);
  setting.Remove("vacuumed.db");
  Report(state);
}

// RepairDatabase and CompactDatabase as the run calls them, with the lock released after.
void BM_RepairAndCompact(benchmark::State& state) {
  Setting& setting = Shared();
  for (auto _ : state) {
    state.PauseTiming();
    setting.Fresh("sales.mdb");
    setting.Remove("sales.APB");
    state.ResumeTiming();
    setting.Engine().RepairDatabase("B:\\sales.mdb");
    setting.Engine().CompactDatabase("B:\\sales.mdb", "B:\\sales.APB");
    setting.Engine().ReleaseMaintenanceLock();
  }
  setting.Remove("sales.mdb");
  setting.Remove("sales.APB");
  Report(state);
}

// Overwrites kDamagedLeaves leaf pages of items, spread over the table, with random bytes.
void Damage(const fs::path& file) {
  std::vector<std::int64_t> leaves;
  std::int64_t pageSize = 0;
  {
    SqliteConnection connection(file, SqliteConnection::Mode::ReadOnly);
    SqliteStatement size(connection, "PRAGMA page_size");
    size.Step();
    pageSize = size.ColumnInt64(0);
    SqliteStatement pages(connection,
                          "SELECT pageno FROM dbstat WHERE name = 'items' AND pagetype = 'leaf'");
    while (pages.Step())
      leaves.push_back(pages.ColumnInt64(0));
  }
  std::mt19937 random(7);
  std::fstream stream(file, std::ios::in | std::ios::out | std::ios::binary);
  for (std::size_t i = 1; i <= kDamagedLeaves; ++i) {
    std::string garbage(static_cast<std::size_t>(pageSize), '\0');
    for (char& c : garbage)
      c = static_cast<char>(random() & 0xff);
    stream.seekp((leaves[i * leaves.size() / (kDamagedLeaves + 1)] - 1) * pageSize);
    stream.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
  }
}

void BM_RepairDamaged(benchmark::State& state) {
  Setting& setting = Shared();
  std::int64_t kept = 0;
  for (auto _ : state) {
    state.PauseTiming();
    setting.Fresh("damaged.mdb");
    Damage(setting.Host("damaged.mdb"));
    state.ResumeTiming();
    setting.Engine().RepairDatabase("B:\\damaged.mdb");
    setting.Engine().ReleaseMaintenanceLock();
    state.PauseTiming();
    SqliteConnection connection(setting.Host("damaged.mdb"), SqliteConnection::Mode::ReadOnly);
    SqliteStatement count(connection, "SELECT count(*) FROM items");
    count.Step();
    kept = count.ColumnInt64(0);
    state.ResumeTiming();
  }
  state.counters["rows_kept_percent"] =
      100.0 * static_cast<double>(kept) / static_cast<double>(kRows - 2 * kRows / kDeletedEvery);
  setting.Remove("damaged.mdb");
  Report(state);
}

BENCHMARK(BM_Copy)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_QuickCheck)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_IntegrityCheck)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_VacuumInto)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RepairAndCompact)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RepairDamaged)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
