// The salvage of a damaged database of about 100 MB (QUORREL_SALVAGE_MB sets another size)
// next to one sequential read of the same file, as `cat` does it: the walk's work is bounded
// by the size of the file, and this shows the factor. Twenty leaf pages of the big table are
// overwritten with random bytes, so the walk skips twenty damaged ranges. Both read the file
// from the page cache (the read runs first and warms it).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/engine/Salvage.h"
#include "platform/engine/SqliteConnection.h"
#include "platform/engine/SqliteStatement.h"
#include "platform/engine/TableWalk.h"
#include "platform/engine/TolerantSchema.h"

namespace {

namespace fs = std::filesystem;
using platform::SqliteConnection;
using platform::SqliteStatement;

constexpr std::size_t kDamagedLeaves = 20;

int Megabytes() {
  const char* setting = std::getenv("QUORREL_SALVAGE_MB");
  const int value = setting ? std::atoi(setting) : 100;
  return value > 0 ? value : 100;
}

// A temporary directory with the damaged database, for the life of the process.
class Setting {
 public:
  Setting() {
    std::string pattern = (fs::temp_directory_path() / "quorrel-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
      std::abort();
    root_ = pattern;
    // Rows of about 1 KB: as many as fill the size asked for.
    const int rows = Megabytes() * 1000;
    SqliteConnection(Damaged(), SqliteConnection::Mode::Create)
        .Execute(
            "CREATE TABLE items (id INTEGER PRIMARY KEY, name TEXT, data BLOB);"
            "CREATE INDEX items_name ON items (name);"
            "CREATE TABLE tags (item INTEGER, tag TEXT, PRIMARY KEY (item, tag)) WITHOUT ROWID;"
            "BEGIN; WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
            std::to_string(rows) +
            ") INSERT INTO items SELECT i, 'item ' || i, randomblob(1000) FROM n;"
            "INSERT INTO tags SELECT id, 'tag' || (id % 7) FROM items WHERE id % 3 = 0; COMMIT;");
    Damage();
  }
  ~Setting() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  Setting(const Setting&) = delete;
  Setting& operator=(const Setting&) = delete;

  fs::path Damaged() const { return root_ / "damaged.db"; }
  fs::path Salvaged() const { return root_ / "salvaged.db"; }

 private:
  void Damage() const {
    std::vector<std::int64_t> leaves;
    std::int64_t pageSize = 0;
    {
      SqliteConnection connection(Damaged(), SqliteConnection::Mode::ReadOnly);
      SqliteStatement size(connection, "PRAGMA page_size");
      size.Step();
      pageSize = size.ColumnInt64(0);
      SqliteStatement pages(connection,
                            "SELECT pageno FROM dbstat WHERE name = 'items' AND pagetype = 'leaf' "
                            "ORDER BY pageno");
      while (pages.Step())
        leaves.push_back(pages.ColumnInt64(0));
    }
    std::mt19937 random(11);
    std::fstream stream(Damaged(), std::ios::in | std::ios::out | std::ios::binary);
    for (std::size_t i = 1; i <= kDamagedLeaves; ++i) {
      std::string garbage(static_cast<std::size_t>(pageSize), '\0');
      for (char& c : garbage)
        c = static_cast<char>(random() & 0xff);
      stream.seekp((leaves[i * leaves.size() / (kDamagedLeaves + 1)] - 1) * pageSize);
      stream.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
    }
  }

  fs::path root_;
};

Setting& Shared() {
  static Setting setting;
  return setting;
}

void BM_ReadOnce(benchmark::State& state) {
  Setting& setting = Shared();
  std::vector<char> buffer(1 << 17);  // cat's buffer
  std::int64_t bytes = 0;
  for (auto _ : state) {
    const int fd = ::open(setting.Damaged().c_str(), O_RDONLY);
    bytes = 0;
    for (ssize_t got; (got = ::read(fd, buffer.data(), buffer.size())) > 0;)
      bytes += got;
    ::close(fd);
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}

void BM_Salvage(benchmark::State& state) {
  Setting& setting = Shared();
  platform::Salvage::Outcome outcome;
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove(setting.Salvaged());
    // The salvage writes into an empty file its caller has made.
    std::ofstream(setting.Salvaged(), std::ios::binary).flush();
    state.ResumeTiming();
    SqliteConnection source(setting.Damaged(), SqliteConnection::Mode::ReadOnly);
    outcome = platform::Salvage::Run(source, setting.Salvaged());
  }
  state.counters["rows_copied"] = static_cast<double>(outcome.rowsCopied);
  state.counters["unreadable_ranges"] = static_cast<double>(outcome.unreadableRanges);
  fs::remove(setting.Salvaged());
}

// The walk alone over the big table, every value read and nothing written: what the salvage
// costs beyond building the new file.
void BM_WalkOnly(benchmark::State& state) {
  Setting& setting = Shared();
  platform::TableWalk::Outcome outcome;
  std::int64_t bytes = 0;
  for (auto _ : state) {
    SqliteConnection source(setting.Damaged(), SqliteConnection::Mode::ReadOnly);
    platform::TolerantSchema tolerant(source, platform::TolerantSchema::Writes::Refused);
    platform::TableWalk walk(source, "items", {"id", "name", "data"}, "rowid", {});
    bytes = 0;
    outcome = walk.Run([&](sqlite3_stmt* row) { bytes += sqlite3_column_bytes(row, 3); });
  }
  benchmark::DoNotOptimize(bytes);
  state.counters["rows_read"] = static_cast<double>(outcome.rowsRead);
  state.counters["unreadable_ranges"] = static_cast<double>(outcome.unreadableRanges);
}

BENCHMARK(BM_ReadOnce)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_WalkOnly)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Salvage)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
