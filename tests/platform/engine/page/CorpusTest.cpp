// The corpus: seeds of every layout the recovery must read, each damaged in each way a file
// meets, salvaged as the repair does it and then recovered from its pages. The test prints the
// share of the original's rows found in their own tables and in the recovery database per kind
// of damage, and fails on any output that fails integrity_check or holds a row the original
// did not.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <set>

#include "platform/engine/RawFileReader.h"
#include "platform/engine/SqliteConnection.h"
#include "platform/engine/SqliteStatement.h"
#include "platform/engine/page/LeafScanner.h"
#include "platform/engine/page/PageReader.h"
#include "tests/platform/engine/page/PageCorpus.h"
#include "tests/support/TempDrive.h"

namespace quorrel::test {
namespace {
namespace fs = std::filesystem;
using platform::SqliteConnection;
using platform::SqliteStatement;

struct Layout {
  int pageSize;
  std::int64_t pageCount;
  std::int64_t firstTrunk;
};

Layout LayoutOf(const fs::path& file) {
  return {std::stoi(Value(file, "PRAGMA page_size")), std::stoll(Value(file, "PRAGMA page_count")),
          0};
}

std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteAll(const fs::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

std::string Garbage(std::mt19937& random, std::size_t size) {
  std::string bytes(size, '\0');
  for (char& c : bytes)
    c = static_cast<char>(random() & 0xff);
  return bytes;
}

std::uint32_t Get32(const std::string& bytes, std::size_t at) {
  return (std::uint32_t{static_cast<unsigned char>(bytes[at])} << 24) |
         (std::uint32_t{static_cast<unsigned char>(bytes[at + 1])} << 16) |
         (std::uint32_t{static_cast<unsigned char>(bytes[at + 2])} << 8) |
         static_cast<unsigned char>(bytes[at + 3]);
}

// The b-tree pages of the original by kind ("leaf", "internal"), from dbstat.
std::vector<std::int64_t> BtreePages(const fs::path& file, const std::string& kind) {
  SqliteConnection db(file, SqliteConnection::Mode::ReadOnly);
  SqliteStatement pages(db,
                        "SELECT pageno FROM dbstat WHERE pagetype = ?1 AND name NOT LIKE "
                        "'sqlite!_%' ESCAPE '!' ORDER BY pageno");
  pages.BindText(1, kind);
  std::vector<std::int64_t> numbers;
  while (pages.Step())
    numbers.push_back(pages.ColumnInt64(0));
  return numbers;
}

// Damages `bytes`, a copy of the seed `seed`, in one way.
using DamageFunction =
    std::function<void(std::string& bytes, const fs::path& seed, std::mt19937& random)>;

struct Damage {
  std::string label;
  DamageFunction apply;
};

void OverwritePage(std::string& bytes, std::int64_t page, int pageSize, std::mt19937& random) {
  const std::size_t at = static_cast<std::size_t>((page - 1) * pageSize);
  if (at >= bytes.size())
    return;
  const std::string garbage = Garbage(random, static_cast<std::size_t>(pageSize));
  bytes.replace(at, std::min<std::size_t>(garbage.size(), bytes.size() - at), garbage);
}

std::vector<Damage> Damages() {
  return {
      {"random pages overwritten",
       [](std::string& bytes, const fs::path& seed, std::mt19937& random) {
         const Layout layout = LayoutOf(seed);
         // A seed has many pages, so the count less one is positive.
         const auto others = static_cast<std::uint64_t>(layout.pageCount - 1);
         for (int i = 0; i < 6; ++i) {
           OverwritePage(bytes, 2 + static_cast<std::int64_t>(random() % others), layout.pageSize,
                         random);
         }
       }},
      {"random leaf pages overwritten",
       [](std::string& bytes, const fs::path& seed, std::mt19937& random) {
         const Layout layout = LayoutOf(seed);
         const std::vector<std::int64_t> leaves = BtreePages(seed, "leaf");
         for (int i = 0; i < 6; ++i)
           OverwritePage(bytes, leaves[random() % leaves.size()], layout.pageSize, random);
       }},
      {"bit flips in page headers",
       [](std::string& bytes, const fs::path& seed, std::mt19937& random) {
         const Layout layout = LayoutOf(seed);
         std::vector<std::int64_t> pages = BtreePages(seed, "leaf");
         const std::vector<std::int64_t> interior = BtreePages(seed, "internal");
         pages.insert(pages.end(), interior.begin(), interior.end());
         for (int i = 0; i < 24; ++i) {
           const std::int64_t page = pages[random() % pages.size()];
           const std::size_t at = static_cast<std::size_t>((page - 1) * layout.pageSize) +
                                  static_cast<std::size_t>(random() % 12);
           bytes[at] = static_cast<char>(bytes[at] ^ (1 << (random() % 8)));
         }
       }},
      {"freelist trunk damaged",
       [](std::string& bytes, const fs::path& seed, std::mt19937& random) {
         const Layout layout = LayoutOf(seed);
         const std::uint32_t trunk = Get32(bytes, 32);
         ASSERT_NE(trunk, 0u) << "the seed has no free pages";
         OverwritePage(bytes, trunk, layout.pageSize, random);
       }},
      {"zeroed header", [](std::string& bytes, const fs::path&,
                           std::mt19937&) { std::fill(bytes.begin(), bytes.begin() + 100, '\0'); }},
      {"page 1 zeroed",
       [](std::string& bytes, const fs::path& seed, std::mt19937&) {
         std::fill(bytes.begin(), bytes.begin() + LayoutOf(seed).pageSize, '\0');
       }},
      {"schema page damaged",
       [](std::string& bytes, const fs::path& seed, std::mt19937& random) {
         const int pageSize = LayoutOf(seed).pageSize;
         bytes.replace(100, static_cast<std::size_t>(pageSize - 100),
                       Garbage(random, static_cast<std::size_t>(pageSize - 100)));
       }},
      {"truncated at 90 %",
       [](std::string& bytes, const fs::path& seed, std::mt19937&) {
         const Layout layout = LayoutOf(seed);
         bytes.resize(static_cast<std::size_t>(layout.pageCount * 9 / 10 * layout.pageSize));
       }},
      {"truncated at 50 %",
       [](std::string& bytes, const fs::path& seed, std::mt19937&) {
         const Layout layout = LayoutOf(seed);
         bytes.resize(static_cast<std::size_t>(layout.pageCount / 2 * layout.pageSize));
       }},
  };
}

std::vector<SeedOptions> Seeds() {
  return {
      {"4096-byte pages", 4096, "NONE", 8000},
      {"1024-byte pages", 1024, "NONE", 8000},
      {"auto-vacuum, 4096", 4096, "INCREMENTAL", 8000},
      {"auto-vacuum, 1024", 1024, "INCREMENTAL", 6000},
  };
}

// Rows of the original whose cell is on a page that `damaged` still holds unchanged: what any
// recovery could at best give back (a row whose overflow pages are damaged is still counted).
// The cells are found by the page scan of the sound original, whose trees all lead to the
// roots its schema gives.
std::int64_t IntactRows(const fs::path& original, const std::string& damaged) {
  const std::string sound = ReadAll(original);
  // SQLite's page size is 512 to 65536, a size_t unchanged.
  const auto pageSize = static_cast<std::size_t>(LayoutOf(original).pageSize);
  std::set<std::uint32_t> roots;
  {
    SqliteConnection db(original, SqliteConnection::Mode::ReadOnly);
    SqliteStatement tables(db,
                           "SELECT rootpage FROM sqlite_schema WHERE type = 'table' AND name NOT "
                           "LIKE 'sqlite!_%' ESCAPE '!'");
    while (tables.Step())
      roots.insert(static_cast<std::uint32_t>(tables.ColumnInt64(0)));
  }
  SqliteConnection connection(original, SqliteConnection::Mode::ReadOnly);
  const platform::RawFileReader reader(connection);
  const platform::page::PageReader pages(reader);
  platform::page::LeafScanner scanner(pages, pages.Encoding());
  scanner.MapStructure();
  std::int64_t intact = 0;
  scanner.ScanLeaves([&](const platform::page::FoundRecord& record) {
    if (roots.count(record.top) == 0)
      return;
    const std::size_t at = static_cast<std::size_t>(record.page - 1) * pageSize;
    if (at + pageSize <= damaged.size() && sound.compare(at, pageSize, damaged, at, pageSize) == 0)
      ++intact;
  });
  return intact;
}

double Share(std::int64_t part, std::int64_t whole) {
  return whole == 0 ? 0.0 : 100.0 * static_cast<double>(part) / static_cast<double>(whole);
}

TEST(PageRecoveryCorpusTest, RecoversRowsFromEveryKindOfDamageWithoutInventingAny) {
  TempDrive drive;
  const fs::path root = drive.Root();
  std::vector<fs::path> seeds;
  for (const SeedOptions& options : Seeds()) {
    seeds.push_back(root / ("seed-" + std::to_string(seeds.size()) + ".db"));
    MakeSeed(seeds.back(), options);
  }

  struct Totals {
    std::int64_t original = 0, intact = 0, walk = 0, walkForeign = 0, tables = 0, lost = 0,
                 moved = 0;
  };
  std::vector<std::pair<std::string, Totals>> byKind;
  Totals all;
  unsigned caseNumber = 0;
  for (const Damage& damage : Damages()) {
    Totals kind;
    for (std::size_t s = 0; s < seeds.size(); ++s) {
      SCOPED_TRACE(damage.label + " on the seed with " + Seeds()[s].label);
      std::mt19937 random(1000003u * ++caseNumber);
      std::string bytes = ReadAll(seeds[s]);
      damage.apply(bytes, seeds[s], random);
      const fs::path work = root / ("case-" + std::to_string(caseNumber));
      fs::create_directories(work);
      const fs::path damaged = work / "damaged.db";
      WriteAll(damaged, bytes);

      const CorpusResult result = SalvageAndCompare(seeds[s], damaged, work);
      for (const std::string& problem : result.problems)
        ADD_FAILURE() << problem;
      EXPECT_EQ(result.foreignRows, 0);
      kind.original += result.originalRows;
      kind.intact += IntactRows(seeds[s], bytes);
      kind.walk += result.treeWalkRows - result.walkForeignRows;
      kind.walkForeign += result.walkForeignRows;
      kind.moved += result.unverified;
      kind.tables += result.inTables;
      kind.lost += result.inRecoveryDb;
    }
    all.original += kind.original;
    all.intact += kind.intact;
    all.walk += kind.walk;
    all.walkForeign += kind.walkForeign;
    all.moved += kind.moved;
    all.tables += kind.tables;
    all.lost += kind.lost;
    byKind.emplace_back(damage.label, kind);
  }

  // "intact": rows whose cell is on a page the damage left as it was, the most any recovery
  // can give back; "tree walk": rows of the original in their tables after the walk alone; "walk
  // wrong": rows the walk alone copied that the original did not hold; "moved out": rows the page
  // recovery took out of their tables because the pages did not bear them out.
  std::printf("\n%-30s %8s %8s %10s %10s %10s %10s %11s %10s\n", "damage", "rows", "intact",
              "tree walk", "walk wrong", "moved out", "in tables", "recovery db", "together");
  auto line = [](const std::string& label, const Totals& t) {
    std::printf("%-30s %8lld %7.1f%% %9.1f%% %10lld %10lld %9.1f%% %10.1f%% %9.1f%%\n",
                label.c_str(), static_cast<long long>(t.original), Share(t.intact, t.original),
                Share(t.walk, t.original), static_cast<long long>(t.walkForeign),
                static_cast<long long>(t.moved), Share(t.tables, t.original),
                Share(t.lost, t.original), Share(t.tables + t.lost, t.original));
  };
  for (const auto& [label, totals] : byKind)
    line(label, totals);
  line("all", all);
  std::fflush(stdout);
}

}  // namespace
}  // namespace quorrel::test
