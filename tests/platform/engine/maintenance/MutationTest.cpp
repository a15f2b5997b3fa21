// A few hundred damaged files made from seed databases by a fixed list of mutations and a
// fixed random seed: each is repaired and compacted in a child process with a time limit, and
// must end in time, sound or refused with one of the engine's numbers, holding no row that its
// source did not have. The same files every run.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tests/platform/engine/maintenance/HostileFileCheck.h"
#include "tests/platform/engine/maintenance/MaintenanceTestSupport.h"

namespace quorrel::test {
namespace {

namespace fs = std::filesystem;

struct Seed {
  const char* label;
  std::size_t pageSize;
  const char* autoVacuum;  // NONE, FULL, INCREMENTAL
  bool wal;
  int rows;
};

const Seed kSeeds[] = {
    {"small_pages", 512, "NONE", false, 300},
    {"auto_vacuum", 4096, "FULL", false, 4000},
    {"wal_large_pages", 65536, "NONE", true, 400},
    {"incremental", 1024, "INCREMENTAL", false, 500},
};

// Every seed: a rowid table with an index, a WITHOUT ROWID table, a table with a non-ASCII
// quoted name and an implicit index, a view and a trigger; long rows that need overflow
// pages, and deleted rows that leave free pages.
std::string SeedSql(const Seed& seed) {
  const std::string rows = std::to_string(seed.rows);
  std::string sql = "PRAGMA page_size=" + std::to_string(seed.pageSize) +
                    "; PRAGMA auto_vacuum=" + seed.autoVacuum + ";";
  if (seed.wal)
    sql += "PRAGMA journal_mode=WAL;";
  sql += R"sql(
    CREATE TABLE items (id INTEGER PRIMARY KEY, name TEXT NOT NULL, qty INTEGER, data BLOB);
    CREATE INDEX items_name ON items (name);
    CREATE TABLE tags (item INTEGER, tag TEXT, PRIMARY KEY (item, tag)) WITHOUT ROWID;
    CREATE TABLE "Küche ""Lager"" ü" (k TEXT PRIMARY KEY, v REAL);
    CREATE VIEW cheap AS SELECT name FROM items WHERE qty < 10;
    CREATE TRIGGER items_audit AFTER DELETE ON items BEGIN
      INSERT INTO tags VALUES (old.id, 'deleted');
    END;
    BEGIN;
    WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < )sql" +
         rows + R"sql()
    INSERT INTO items SELECT i, 'item ' || i || CASE WHEN i % 50 = 0
        THEN printf('%.*c', 3000, 'x') ELSE '' END, i % 97, zeroblob(i % 40) FROM c;
    INSERT INTO tags SELECT id, 'tag' || (id % 5) FROM items WHERE id % 7 = 0;
    WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 100)
    INSERT INTO "Küche ""Lager"" ü" SELECT 'schlüssel ' || i, i * 0.5 FROM c;
    COMMIT;
    DELETE FROM items WHERE id % 11 = 0;
  )sql";
  return sql;
}

// The mutation kinds, each applied to a file's bytes with the test's random source.
using Random = std::mt19937;

std::size_t Below(Random& random, std::size_t bound) {
  return bound == 0 ? 0 : static_cast<std::size_t>(random() % bound);
}

std::size_t PageCount(const std::string& bytes, std::size_t pageSize) {
  return bytes.size() / pageSize;
}

void FlipBits(std::string& bytes, std::size_t, Random& random) {
  const std::size_t flips = 1 + Below(random, 8);
  for (std::size_t i = 0; i < flips; ++i)
    bytes[Below(random, bytes.size())] ^= static_cast<char>(1u << Below(random, 8));
}

void ByteRun(std::string& bytes, std::size_t, Random& random) {
  const std::size_t length = 1 + Below(random, 64);
  const std::size_t at = Below(random, bytes.size());
  const char value = static_cast<char>(random() & 0xff);
  const bool randomBytes = random() % 2 == 0;
  for (std::size_t i = at; i < std::min(bytes.size(), at + length); ++i)
    bytes[i] = randomBytes ? static_cast<char>(random() & 0xff) : value;
}

void Truncate(std::string& bytes, std::size_t pageSize, Random& random) {
  const std::size_t pages = PageCount(bytes, pageSize);
  // Mid-page as often as on a page boundary; never to nothing.
  std::size_t size = (1 + Below(random, pages)) * pageSize;
  if (random() % 2 == 0)
    size -= 1 + Below(random, pageSize - 1);
  bytes.resize(std::max<std::size_t>(size, 1));
}

void HeaderField(std::string& bytes, std::size_t, Random& random) {
  // Offsets of the header's fields: page size, write and read versions, reserved bytes,
  // payload fractions, change counter, page count, freelist trunk and count, schema cookie
  // and format, cache size, largest root page, encoding, user version, incremental vacuum,
  // version-valid-for.
  static const std::size_t kFields[] = {16, 18, 19, 20, 21, 24, 28, 32, 36,
                                        40, 44, 48, 52, 56, 60, 64, 92};
  const std::size_t at = kFields[Below(random, std::size(kFields))];
  const std::size_t width = at == 16 ? 2 : (at >= 18 && at <= 21 ? 1 : 4);
  const bool extreme = random() % 2 == 0;
  for (std::size_t i = 0; i < width && at + i < bytes.size(); ++i)
    bytes[at + i] = extreme ? (random() % 2 ? '\xff' : '\0') : static_cast<char>(random());
}

void ZeroPage(std::string& bytes, std::size_t pageSize, Random& random) {
  if (PageCount(bytes, pageSize) == 0)
    return;
  const std::size_t page = Below(random, PageCount(bytes, pageSize));
  std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(page * pageSize), pageSize, '\0');
}

void CopyPage(std::string& bytes, std::size_t pageSize, Random& random) {
  if (PageCount(bytes, pageSize) == 0)
    return;
  const std::size_t pages = PageCount(bytes, pageSize);
  const std::size_t from = Below(random, pages);
  const std::size_t to = Below(random, pages);
  const std::string page = bytes.substr(from * pageSize, pageSize);
  std::copy(page.begin(), page.end(), bytes.begin() + static_cast<std::ptrdiff_t>(to * pageSize));
}

// The offset of page `page`'s b-tree header (page 1 has the file header first).
std::size_t TreeHeader(std::size_t page, std::size_t pageSize) {
  return page * pageSize + (page == 0 ? 100 : 0);
}

void PageType(std::string& bytes, std::size_t pageSize, Random& random) {
  static const char kTypes[] = {2, 5, 10, 13, 0, 1, 0x7f};
  if (PageCount(bytes, pageSize) == 0)
    return;
  const std::size_t at = TreeHeader(Below(random, PageCount(bytes, pageSize)), pageSize);
  bytes[at] = kTypes[Below(random, std::size(kTypes))];
}

void CellPointer(std::string& bytes, std::size_t pageSize, Random& random) {
  if (PageCount(bytes, pageSize) == 0)
    return;
  const std::size_t page = Below(random, PageCount(bytes, pageSize));
  const std::size_t header = TreeHeader(page, pageSize);
  const unsigned char type = static_cast<unsigned char>(bytes[header]);
  const std::size_t array = header + (type == 2 || type == 5 ? 12 : 8);
  const std::size_t cells = (std::size_t{static_cast<unsigned char>(bytes[header + 3])} << 8) |
                            static_cast<unsigned char>(bytes[header + 4]);
  const std::size_t at = array + 2 * Below(random, std::max<std::size_t>(cells, 1));
  if (at + 1 >= bytes.size())
    return;
  switch (random() % 3) {
    case 0:  // another cell's offset: two pointers to one cell
      bytes[at] = bytes[array];
      bytes[at + 1] = bytes[array + 1];
      break;
    case 1:  // past the end of the page
      bytes[at] = '\xff';
      bytes[at + 1] = static_cast<char>(random());
      break;
    default:  // somewhere in the page
      bytes[at] = static_cast<char>(random() % (pageSize >> 8 == 0 ? 1 : pageSize >> 8));
      bytes[at + 1] = static_cast<char>(random());
  }
}

struct Mutation {
  const char* label;
  void (*apply)(std::string& bytes, std::size_t pageSize, Random& random);
};

const Mutation kMutations[] = {
    {"bit_flips", FlipBits},       {"byte_run", ByteRun},         {"truncation", Truncate},
    {"header_field", HeaderField}, {"zeroed_page", ZeroPage},     {"copied_page", CopyPage},
    {"page_type", PageType},       {"cell_pointer", CellPointer},
};

// Files per seed: one of each kind in turn, every fourth file with two to four mutations.
constexpr std::size_t kFilesPerSeed = 80;

struct Figures {
  int files = 0;
  int ended = 0;
  int sound = 0;
  std::map<int, int> errors;
  double longest = 0;
  std::string longestLabel;
};

using MutationTest = MaintenanceTest;

TEST_F(MutationTest, EveryMutatedFileEndsInTimeSoundOrRefusedWithNoForeignRow) {
  Random random(20261222);
  Figures figures;
  const fs::path failures = fs::current_path() / "mutation-failures";
  for (const Seed& seed : kSeeds) {
    const fs::path seedFile = Root() / (std::string(seed.label) + ".seed");
    Sql(seedFile, SeedSql(seed));
    const std::string seedBytes = Bytes(seedFile);
    const std::set<std::string> seedRows = ReadableRows(seedFile);
    ASSERT_GT(seedRows.size(), 100u) << seed.label;

    for (std::size_t n = 0; n < kFilesPerSeed; ++n) {
      std::string bytes = seedBytes;
      std::string label = std::string(seed.label) + "-" + std::to_string(n);
      const std::size_t count = n % 4 == 3 ? 2 + Below(random, 3) : 1;
      for (std::size_t m = 0; m < count; ++m) {
        const Mutation& mutation = count == 1 ? kMutations[n % std::size(kMutations)]
                                              : kMutations[Below(random, std::size(kMutations))];
        mutation.apply(bytes, seed.pageSize, random);
        label += std::string("-") + mutation.label;
      }
      SCOPED_TRACE(label);

      const fs::path file = Host("m.mdb");
      const fs::path copy = Root() / "m.source";
      for (const std::string& name : Names(Root())) {
        if (name.rfind("m.", 0) == 0)
          fs::remove_all(Root() / name);
      }
      std::ofstream(file, std::ios::binary) << bytes;
      std::ofstream(copy, std::ios::binary) << bytes;

      const ChildOutcome outcome = RunInChild(kHostileFileLimitSeconds, [&] {
        return RepairAndCompact(Engine(), Drive("m.mdb"), Drive("m.APB"));
      });
      ++figures.files;
      if (outcome.seconds > figures.longest) {
        figures.longest = outcome.seconds;
        figures.longestLabel = label;
      }
      bool acceptable = false;
      std::string why;
      if (!outcome.ended) {
        why = "ended by signal " + std::to_string(outcome.signal);
      } else {
        ++figures.ended;
        const HostileVerdict verdict =
            Judge(outcome.output, file, Host("m.APB"), copy, seedRows, seedBytes.substr(0, 100));
        acceptable = verdict.acceptable;
        why = verdict.text;
        if (verdict.sound)
          ++figures.sound;
        if (verdict.errorNumber != 0)
          ++figures.errors[verdict.errorNumber];
      }
      if (!acceptable) {
        // Kept for the corpus of hostile files.
        fs::create_directories(failures);
        std::ofstream(failures / (label + ".mdb"), std::ios::binary) << bytes;
        ADD_FAILURE() << label << ": " << why << " (input kept in " << failures.string() << ")";
      }
    }
  }
  std::cout << "mutated files: " << figures.files << ", ended: " << figures.ended
            << ", sound: " << figures.sound << ", errors:";
  for (const auto& [number, times] : figures.errors)
    std::cout << " " << number << " x" << times;
  std::cout << ", longest: " << figures.longest << " s (" << figures.longestLabel << ")\n";
}

}  // namespace
}  // namespace quorrel::test
