// Snapshots of sources larger than the rows a snapshot keeps in memory: the rows as they were
// at opening, in the source's order, read wherever the reader jumps to, while other
// connections go on writing, in either journal mode.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/platform/engine/cursor/EngineTestSupport.h"

namespace quorrel::test {
namespace {

using platform::Recordset;
using platform::RecordsetType;
using platform::Variant;

constexpr int kRows = 3000;  // several windows of rows

// Big: kRows rows, N 1..kRows, Name 'b<N>'; Backwards: a view of it in descending order.
class LargeSnapshot : public PeopleTest, public ::testing::WithParamInterface<const char*> {
 public:
  void SetUp() override {
    PeopleTest::SetUp();
    Sql(Host(), std::string("PRAGMA journal_mode=") + GetParam() +
                    ";"
                    "CREATE TABLE Big (N INTEGER, Name TEXT);"
                    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                    std::to_string(kRows) +
                    ") INSERT INTO Big (N, Name) SELECT i, 'b' || i FROM n;"
                    "CREATE VIEW Backwards AS SELECT N, Name FROM Big ORDER BY N DESC;");
  }

  // Another connection empties Big and fills it anew; it must not be kept waiting.
  void RewriteElsewhere() {
    EXPECT_EQ(ErrorOf([&] {
                Sql(Host(),
                    "DELETE FROM Big; INSERT INTO Big (N, Name) VALUES (-1, 'new');"
                    "UPDATE People SET Name = 'Changed'");
              }),
              0);
  }
};

TEST_P(LargeSnapshot, ShowsTheRowsAsAtOpeningInTheSourcesOrderWhileOthersWrite) {
  Recordset forwards = Open(RecordsetType::Snapshot, "Big");
  Recordset backwards = Open(RecordsetType::Snapshot, "Backwards");
  RewriteElsewhere();
  for (Recordset* snapshot : {&forwards, &backwards}) {
    const bool descending = snapshot == &backwards;
    const auto nameAt = [&](int position) {
      return Variant("b" + std::to_string(descending ? kRows - position : position + 1));
    };
    EXPECT_EQ(snapshot->RecordCount(), kRows);
    // Jumps far ahead, back to the start, into the middle and back by one.
    for (const int position : {kRows - 1, 0, 1700, 1699, 255, 256, kRows - 1, 2}) {
      ASSERT_EQ(snapshot->ValueAt(position, "Name"), nameAt(position)) << position;
    }
    snapshot->MoveLast();
    EXPECT_EQ(snapshot->Field("Name"), nameAt(kRows - 1));
    int walked = 1;
    for (snapshot->MovePrevious(); !snapshot->Bof(); snapshot->MovePrevious()) {
      ASSERT_EQ(snapshot->Field("Name"), nameAt(kRows - 1 - walked)) << walked;
      ++walked;
    }
    EXPECT_EQ(walked, kRows);
  }
  // A snapshot opened now shows the rewritten table.
  Recordset fresh = Open(RecordsetType::Snapshot, "Big");
  EXPECT_EQ(fresh.RecordCount(), 1);
  EXPECT_EQ(fresh.Field("Name"), Variant("new"));
}

// Snapshots kept open, the other connection writes again and again (as a run writes its log
// while the results page shows it); closing them leaves the file to the writers.
TEST_P(LargeSnapshot, NeverKeepsAWriterWaiting) {
  std::vector<Recordset> snapshots;
  for (int i = 0; i < 3; ++i) {
    snapshots.push_back(Open(RecordsetType::Snapshot, "Backwards"));
    (void)snapshots.back().ValueAt(kRows / 2, "Name");  // mid-way through its rows
  }
  for (int i = 0; i < 20; ++i) {
    ASSERT_EQ(ErrorOf([&] {
                Sql(Host(), "INSERT INTO Big (N, Name) VALUES (" + std::to_string(kRows + i) +
                                ", 'later')");
              }),
              0);
  }
  for (Recordset& snapshot : snapshots)
    EXPECT_EQ(snapshot.RecordCount(), kRows);
  snapshots.clear();
  EXPECT_EQ(SqlValue(Host(), "SELECT count(*) FROM Big"), std::to_string(kRows + 20));
}

INSTANTIATE_TEST_SUITE_P(Journals, LargeSnapshot, ::testing::Values("wal", "delete"),
                         [](const auto& info) { return std::string(info.param); });

// The database's name taken over by another file after the connection was opened: a snapshot
// opened through the connection still shows the connection's file.
TEST_F(PeopleTest, ASnapshotReadsItsConnectionsFileWhenTheNameNamesAnother) {
  Sql(Host(), "PRAGMA journal_mode=WAL");
  platform::Database database = platform::DBEngine().Workspaces(0).OpenDatabase(Path());
  (void)database.OpenRecordset("People", RecordsetType::Snapshot).RecordCount();
  const std::filesystem::path other = Host().string() + ".other";
  Sql(other,
      "PRAGMA journal_mode=WAL; CREATE TABLE People (ID INTEGER PRIMARY KEY, Name TEXT);"
      "INSERT INTO People (Name) VALUES ('Impostor')");
  std::filesystem::rename(other, Host());

  Recordset snapshot = database.OpenRecordset("People", RecordsetType::Snapshot);
  EXPECT_EQ(snapshot.RecordCount(), 3);
  EXPECT_EQ(snapshot.Field("Name"), Variant("Ann"));
}

}  // namespace
}  // namespace quorrel::test
