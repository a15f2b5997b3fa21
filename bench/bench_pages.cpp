// The page recovery on a generated database of about 60 MB (200,000 rows over a rowid table
// with an index, a WITHOUT ROWID table, texts long enough for overflow pages), next to one
// plain sequential read of the same file through the same reader. The file has five leaf pages
// overwritten and page 1 zeroed, so that nothing can be read through the tree. Each recovery
// writes a fresh destination and recovery database, removed outside the timing.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/engine/RawFileReader.h"
#include "platform/engine/SqliteConnection.h"
#include "platform/engine/SqliteStatement.h"
#include "platform/engine/page/LeafScanner.h"
#include "platform/engine/page/PageReader.h"
#include "platform/engine/page/PageRecovery.h"

namespace {

namespace fs = std::filesystem;
using platform::RawFileReader;
using platform::SqliteConnection;
using platform::SqliteStatement;

constexpr int kRows = 200000;

class Setting {
 public:
  Setting() {
    char pattern[] = "/tmp/quorrel-bench-pages-XXXXXX";
    root_ = ::mkdtemp(pattern);
    SqliteConnection(Damaged(), SqliteConnection::Mode::Create)
        .Execute(
            "PRAGMA page_size=4096;"
            "CREATE TABLE items (id INTEGER PRIMARY KEY, name TEXT, amount REAL, note TEXT);"
            "CREATE INDEX items_name ON items (name);"
            "CREATE TABLE tags (tag TEXT PRIMARY KEY, n INTEGER) WITHOUT ROWID;"
            "BEGIN; WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
            std::to_string(kRows) +
            ") INSERT INTO items SELECT i, 'item ' || i, i * 0.25, CASE WHEN i % 50 = 0 THEN "
            "hex(randomblob(3000)) ELSE hex(randomblob(100)) END FROM n;"
            "INSERT INTO tags SELECT 'tag ' || id, id FROM items WHERE id % 4 = 0; COMMIT");
    std::vector<std::int64_t> leaves;
    {
      SqliteConnection db(Damaged(), SqliteConnection::Mode::ReadOnly);
      SqliteStatement pages(db,
                            "SELECT pageno FROM dbstat WHERE name = 'items' AND pagetype = "
                            "'leaf' ORDER BY pageno");
      while (pages.Step())
        leaves.push_back(pages.ColumnInt64(0));
    }
    std::fstream file(Damaged(), std::ios::binary | std::ios::in | std::ios::out);
    std::mt19937 random(5);
    std::string garbage(4096, '\0');
    for (int i = 0; i < 5; ++i) {
      for (char& c : garbage)
        c = static_cast<char>(random());
      file.seekp((leaves[random() % leaves.size()] - 1) * 4096);
      file.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
    }
    file.seekp(0);
    const std::string zeros(4096, '\0');
    file.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
  }
  ~Setting() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  fs::path Damaged() const { return root_ / "damaged.db"; }
  fs::path Destination() const { return root_ / "salvaged.db"; }
  fs::path Recovery() const { return root_ / "damaged.REC"; }
  void RemoveOutputs() const {
    fs::remove(Destination());
    fs::remove(Recovery());
  }

 private:
  fs::path root_;
};

const Setting& TheSetting() {
  static const Setting setting;
  return setting;
}

void BM_ReadFileOnce(benchmark::State& state) {
  const Setting& setting = TheSetting();
  SqliteConnection source(setting.Damaged(), SqliteConnection::Mode::ReadOnly);
  const RawFileReader reader(source);
  std::vector<unsigned char> buffer(1 << 20);
  for (auto _ : state) {
    const std::int64_t size = reader.Size();
    unsigned sum = 0;
    for (std::int64_t at = 0; at < size; at += static_cast<std::int64_t>(buffer.size())) {
      reader.Read(buffer.data(), buffer.size(), at);
      sum += buffer[0];
    }
    benchmark::DoNotOptimize(sum);
    state.SetBytesProcessed(state.bytes_processed() + size);
  }
}
BENCHMARK(BM_ReadFileOnce)->Unit(benchmark::kMillisecond);

// The scan alone: the structure pass and one pass over the leaves, records decoded and dropped.
void BM_ScanPages(benchmark::State& state) {
  const Setting& setting = TheSetting();
  SqliteConnection source(setting.Damaged(), SqliteConnection::Mode::ReadOnly);
  const RawFileReader reader(source);
  std::int64_t records = 0;
  for (auto _ : state) {
    const platform::page::PageReader pages(reader);
    platform::page::LeafScanner scanner(pages, pages.Encoding());
    scanner.MapStructure();
    scanner.ScanLeaves([&](const platform::page::FoundRecord&) { ++records; });
    state.SetBytesProcessed(state.bytes_processed() + reader.Size());
  }
  benchmark::DoNotOptimize(records);
}
BENCHMARK(BM_ScanPages)->Unit(benchmark::kMillisecond);

// The whole recovery: two scans, every record written to the recovery database (the schema is
// gone with page 1).
void BM_PageRecovery(benchmark::State& state) {
  const Setting& setting = TheSetting();
  SqliteConnection source(setting.Damaged(), SqliteConnection::Mode::ReadOnly);
  const RawFileReader reader(source);
  for (auto _ : state) {
    state.PauseTiming();
    setting.RemoveOutputs();
    state.ResumeTiming();
    SqliteConnection target(setting.Destination(), SqliteConnection::Mode::Create);
    const platform::PageRecovery::Outcome outcome =
        platform::PageRecovery::Run(reader, target, setting.Recovery());
    benchmark::DoNotOptimize(outcome.rowsToRecoveryDb);
    state.counters["rows"] = static_cast<double>(outcome.rowsToRecoveryDb);
  }
}
BENCHMARK(BM_PageRecovery)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
