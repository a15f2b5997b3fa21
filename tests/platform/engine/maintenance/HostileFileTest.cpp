// Files made to break the repair: every one of them is repaired and compacted, or refused,
// within a time limit, and what comes out is a sound database.
#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/core/ErrorNumber.h"
#include "platform/engine/RepairReport.h"
#include "tests/platform/engine/maintenance/HostileFileCheck.h"
#include "tests/platform/engine/maintenance/MaintenanceTestSupport.h"

namespace quorrel::test {
namespace {

namespace fs = std::filesystem;

// Every file of the corpus: inputs that once hung or crashed the repair, kept as they were.
std::vector<fs::path> Corpus() {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(fs::path(QUORREL_FIXTURES) / "hostile")) {
    if (entry.is_regular_file())
      files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

using HostileFileTest = MaintenanceTest;

TEST_F(HostileFileTest, EveryFileOfTheCorpusEndsWithinItsLimitSoundOrRefused) {
  const std::vector<fs::path> corpus = Corpus();
  ASSERT_FALSE(corpus.empty());
  for (const fs::path& input : corpus) {
    SCOPED_TRACE(input.filename().string());
    const fs::path file = Host("hostile.mdb");
    fs::remove(file);
    fs::remove(Host("hostile.APB"));
    fs::copy_file(input, file);
    const fs::path copy = Host("hostile.copy");
    fs::remove(copy);
    fs::copy_file(input, copy);

    const ChildOutcome outcome = RunInChild(kHostileFileLimitSeconds, [&] {
      return RepairAndCompact(Engine(), Drive("hostile.mdb"), Drive("hostile.APB"));
    });
    ASSERT_TRUE(outcome.ended) << "ended by signal " << outcome.signal << " after "
                               << outcome.seconds << " s";
    const HostileVerdict verdict = Judge(outcome.output, file, Host("hostile.APB"), copy, {});
    EXPECT_TRUE(verdict.acceptable) << verdict.text;
  }
}

// Points every child of the b-tree page `page` at its first child, so that a scan reads that
// child over and over and never reaches the others.
void PointEveryChildAtTheFirst(const fs::path& file, std::int64_t page, std::size_t pageSize) {
  std::string bytes = Bytes(file);
  const std::size_t header = static_cast<std::size_t>(page - 1) * pageSize + (page == 1 ? 100 : 0);
  ASSERT_EQ(bytes[header], 5) << "not an interior table page";
  const std::size_t cells = (std::size_t{static_cast<unsigned char>(bytes[header + 3])} << 8) |
                            static_cast<unsigned char>(bytes[header + 4]);
  ASSERT_GT(cells, 2u);
  const std::size_t base = static_cast<std::size_t>(page - 1) * pageSize;
  const auto cell = [&](std::size_t i) {
    return base + ((std::size_t{static_cast<unsigned char>(bytes[header + 12 + 2 * i])} << 8) |
                   static_cast<unsigned char>(bytes[header + 13 + 2 * i]));
  };
  const std::string first = bytes.substr(cell(0), 4);
  for (std::size_t i = 1; i < cells; ++i)
    bytes.replace(cell(i), 4, first);
  bytes.replace(header + 8, 4, first);  // the right-most child
  OverwriteBytes(file, 0, bytes);
}

// The walk hands on no row twice however often the tree leads back to it, and a tree that
// led back (the pages it should have led to were never read) is no complete rebuild.
TEST_F(HostileFileTest, ATreeThatLeadsBackToPagesReadIsSalvagedOnceAndReportedIncomplete) {
  const fs::path file = Host("sales.mdb");
  SampleOptions options;
  options.rows = 3000;
  MakeSample(file, options);
  const std::vector<Page> interior = PagesOf(file, "items", "internal");
  ASSERT_EQ(interior.size(), 1u);
  // A page size SQLite accepts is 512 to 65536, so it is a size_t unchanged.
  PointEveryChildAtTheFirst(file, interior.front().number,
                            static_cast<std::size_t>(options.pageSize));

  const platform::RepairReport report = Engine().RepairDatabase(Drive("sales.mdb"));
  Engine().ReleaseMaintenanceLock();
  EXPECT_TRUE(report.rebuilt);
  EXPECT_EQ(report.rowsRefused, 0);
  EXPECT_FALSE(report.Complete());
  EXPECT_NE(report.Shortfall(), "");
  const std::vector<std::string> items =
      Rows(file, "SELECT id, name, qty, price, hex(data) FROM items ORDER BY id");
  // The walk reads the first leaf once; the leaves no pointer leads to any more come back
  // from the pages.
  EXPECT_EQ(items.size(), 3000u);
  EXPECT_GT(report.rowsFromPages, 0);
  for (const std::string& row : items)
    EXPECT_EQ(row, ItemRow(std::stoll(row.substr(0, row.find('|')))));
}

// A schema entry whose name no longer matches its statement: SQLite accepts it only while it
// reads the schema tolerantly, so the file is damaged; the table keeps the name its statement
// gives it, and every row.
TEST_F(HostileFileTest, AnEntryNamedOtherwiseThanItsStatementIsRebuiltWithEveryRow) {
  const fs::path file = Host("sales.mdb");
  SampleOptions options;
  options.rows = 500;
  MakeSample(file, options);
  const std::vector<std::string> original = Contents(file);
  std::string bytes = Bytes(file);
  const std::size_t entry = bytes.find("tableitemsitems");
  ASSERT_NE(entry, std::string::npos);
  OverwriteBytes(file, static_cast<std::int64_t>(entry + 5), "itmes");

  const platform::RepairReport report = Engine().RepairDatabase(Drive("sales.mdb"));
  Engine().ReleaseMaintenanceLock();
  EXPECT_TRUE(report.rebuilt);
  EXPECT_TRUE(report.Complete()) << report.Shortfall();
  EXPECT_EQ(Value(file, "PRAGMA integrity_check"), "ok");
  EXPECT_EQ(Number(file, "SELECT count(*) FROM items"), 500);
  EXPECT_EQ(Contents(file), original);
}

}  // namespace
}  // namespace quorrel::test
