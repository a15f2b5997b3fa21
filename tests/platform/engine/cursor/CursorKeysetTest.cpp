// Cursors over tables larger than the keys a cursor reads at opening: the rest of the keys
// are read as moves, positions and counts reach them, and the cursor must show the same rows,
// in the same order, as one that read every key at opening.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/ErrorNumber.h"
#include "tests/platform/engine/cursor/EngineTestSupport.h"

namespace quorrel::test {
namespace {

using platform::Recordset;
using platform::RecordsetType;
using platform::Variant;

constexpr int kRows = 2000;  // several blocks of keys

// People with kRows more rows (Visits 1..kRows after Ann, Bob and Cid), and Plain, a table
// whose keys SQLite may hand out again: 1..kRows, Name 'n<key>'.
class LargeTable : public PeopleTest {
 public:
  void SetUp() override {
    PeopleTest::SetUp();
    Sql(Host(), "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                    std::to_string(kRows) +
                    ") INSERT INTO People (Name, Visits) SELECT 'p' || i, i FROM n;"
                    "CREATE TABLE Plain (ID INTEGER PRIMARY KEY, Name TEXT);"
                    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                    std::to_string(kRows) +
                    ") INSERT INTO Plain (ID, Name) SELECT i, 'n' || i FROM n");
  }

  // The names of every row from the cursor's current one to EOF, by MoveNext.
  static std::vector<std::string> Walk(Recordset& cursor) {
    std::vector<std::string> names;
    for (; !cursor.Eof(); cursor.MoveNext())
      names.push_back(cursor.Field("Name").ToText());
    return names;
  }

  static std::vector<std::string> PlainNames(int last) {
    std::vector<std::string> names;
    for (int i = 1; i <= last; ++i)
      names.push_back("n" + std::to_string(i));
    return names;
  }
};

TEST_F(LargeTable, WalksEveryRowOnceInKeyOrderAndBackFromEof) {
  for (const RecordsetType type : {RecordsetType::Table, RecordsetType::Dynaset}) {
    Recordset cursor = Open(type, "Plain");
    EXPECT_EQ(Walk(cursor), PlainNames(kRows));
    cursor.MovePrevious();
    EXPECT_EQ(cursor.Field("Name"), Variant("n" + std::to_string(kRows)));
    EXPECT_EQ(cursor.AbsolutePosition(), kRows - 1);
    EXPECT_EQ(cursor.RecordCount(), kRows);
  }
}

// What a fresh cursor is asked first, far past its first keys, without walking there.
struct FarCase {
  const char* name;
  std::function<std::string(Recordset&)> ask;
  std::string expected;
};

class FarFromTheStart : public LargeTable, public ::testing::WithParamInterface<FarCase> {};

TEST_P(FarFromTheStart, IsAnsweredAsIfEveryKeyWereRead) {
  Recordset cursor = Open(RecordsetType::Table, "Plain");
  EXPECT_EQ(GetParam().ask(cursor), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Questions, FarFromTheStart,
    ::testing::Values(
        FarCase{"RecordCount", [](Recordset& c) { return std::to_string(c.RecordCount()); },
                std::to_string(kRows)},
        FarCase{"MoveLast",
                [](Recordset& c) {
                  c.MoveLast();
                  return c.Field("Name").ToText() + " at " + std::to_string(c.AbsolutePosition());
                },
                "n2000 at 1999"},
        FarCase{"SetAbsolutePosition",
                [](Recordset& c) {
                  c.SetAbsolutePosition(1500);
                  return c.Field("Name").ToText();
                },
                "n1501"},
        FarCase{"PositionPastTheEnd",
                [](Recordset& c) {
                  return std::to_string(ErrorOf([&] { c.SetAbsolutePosition(kRows); }));
                },
                std::to_string(platform::err::kNoCurrentRecord)},
        FarCase{"ValueAtTheLastPosition",
                [](Recordset& c) { return c.ValueAt(kRows - 1, "Name").ToText(); }, "n2000"},
        FarCase{"BookmarkOfAFarRow",
                [](Recordset& c) {
                  c.SetBookmark(1777);  // Plain's key is its rowid
                  c.MoveNext();
                  return c.Field("Name").ToText();
                },
                "n1778"},
        FarCase{
            "BookmarkPastTheKeyset",
            [](Recordset& c) { return std::to_string(ErrorOf([&] { c.SetBookmark(kRows + 5); })); },
            std::to_string(platform::err::kRecordDeleted)}),
    [](const auto& info) { return std::string(info.param.name); });

// A row added before the cursor has read its keys comes after every row of the keyset, and
// rows that other connections add are not shown, however late the keys are read.
TEST_F(LargeTable, ARowAddedBeforeTheKeysAreReadIsTheLastRow) {
  Recordset cursor = Open(RecordsetType::Table, "Plain");
  cursor.AddNew();
  cursor.SetField("Name", "mine");
  cursor.Update();
  EXPECT_EQ(cursor.Field("Name"), Variant("n1"));  // still on the row current before AddNew
  Sql(Host(), "INSERT INTO Plain (Name) VALUES ('theirs')");
  std::vector<std::string> expected = PlainNames(kRows);
  expected.push_back("mine");
  EXPECT_EQ(Walk(cursor), expected);
  EXPECT_EQ(cursor.RecordCount(), kRows + 1);
  cursor.MoveLast();
  EXPECT_EQ(cursor.GetBookmark(), kRows + 1);
}

// SQLite gives a new row the largest key plus one: when another connection has deleted the
// largest key, the row this cursor adds takes it again. It is the added row, once, last.
TEST_F(LargeTable, AnAddedRowThatTakesAKeyOfTheKeysetIsShownOnceAsTheLast) {
  Recordset cursor = Open(RecordsetType::Table, "Plain");
  Sql(Host(), "DELETE FROM Plain WHERE ID = " + std::to_string(kRows));
  cursor.AddNew();
  cursor.SetField("Name", "mine");
  cursor.Update();
  std::vector<std::string> expected = PlainNames(kRows - 1);
  expected.push_back("mine");
  EXPECT_EQ(Walk(cursor), expected);
  EXPECT_EQ(cursor.RecordCount(), kRows);
  cursor.SetBookmark(kRows);
  EXPECT_EQ(cursor.Field("Name"), Variant("mine"));
}

// Deleting every row one at a time, as Clear Log does, reaches every row across the blocks
// of keys and leaves the table empty.
TEST_F(LargeTable, DeleteThenMoveNextEmptiesALargeTable) {
  Recordset cursor = Open(RecordsetType::Table);
  int deleted = 0;
  while (!cursor.Eof()) {
    cursor.Delete();
    cursor.MoveNext();
    ++deleted;
  }
  EXPECT_EQ(deleted, kRows + 3);
  EXPECT_EQ(SqlValue(Host(), "SELECT count(*) FROM People"), "0");
  EXPECT_EQ(cursor.RecordCount(), 0);
  EXPECT_TRUE(cursor.Bof());
}

// Values read by position, far past the keys read at opening, without a move.
TEST_F(LargeTable, ValuesByPositionAcrossTheBlocksOfKeys) {
  Recordset cursor = Open(RecordsetType::Dynaset);
  EXPECT_EQ(cursor.ValueAt(255, "Visits"), Variant(253));  // the last of the first keys
  for (int position = 3; position < kRows + 3; position += 97) {
    ASSERT_EQ(cursor.ValueAt(position, "Visits"), Variant(position - 2)) << position;
  }
  EXPECT_EQ(cursor.ValueAt(kRows + 2, "Visits"), Variant(kRows));
}

}  // namespace
}  // namespace quorrel::test
