// Whose a found record is: by the tree it was found in, by its shape, or nobody's.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/page/RecordPlacement.h"
#include "platform/engine/page/TableShape.h"

namespace quorrel::test {
namespace {
using platform::page::FoundRecord;
using platform::page::RecordPlacement;
using platform::page::RecordValue;
using platform::page::TableShape;
using A = TableShape::Affinity;
using Kind = RecordPlacement::Decision::Kind;

// Builds a table's shape from affinities alone. `alias` is an index into `affinities`, and -1
// means that no column stands for the rowid. A WITHOUT ROWID shape gets an empty rowid name.
TableShape Shape(std::string name, std::uint32_t root, bool withoutRowid, std::vector<A> affinities,
                 int alias = -1) {
  TableShape shape;
  shape.name = std::move(name);
  shape.root = root;
  shape.withoutRowid = withoutRowid;
  // Columns are named by position, c0, c1 and so on, so the column names in the comment of the
  // test below never reach the placement.
  for (std::size_t i = 0; i < affinities.size(); ++i)
    shape.recordColumns.push_back({"c" + std::to_string(i), affinities[i], false});
  shape.rowidAlias = alias;
  shape.rowidName = withoutRowid ? "" : "rowid";
  return shape;
}

// Relies on a default-constructed value being NULL; the other makers set the kind explicitly.
RecordValue Null() {
  return {};
}
RecordValue Int(std::int64_t v) {
  RecordValue value;
  value.kind = RecordValue::Kind::Integer;
  value.integer = v;
  return value;
}
RecordValue Real(double v) {
  RecordValue value;
  value.kind = RecordValue::Kind::Real;
  value.real = v;
  return value;
}
RecordValue Text(std::string v) {
  RecordValue value;
  value.kind = RecordValue::Kind::Text;
  value.bytes = std::move(v);
  return value;
}
// Shares `bytes` with Text, so only the kind tells the two apart. A literal passed in becomes a
// string up to its first NUL byte.
RecordValue Blob(std::string v) {
  RecordValue value;
  value.kind = RecordValue::Kind::Blob;
  value.bytes = std::move(v);
  return value;
}

// One record and the verdict expected for it. `top` is the root page of the tree the record was
// found under, and 0 stands for a tree that is not known. `table` stays null unless the expected
// kind is Table.
struct PlacementCase {
  const char* label;
  std::uint32_t top;
  bool tableLeaf;
  std::vector<RecordValue> values;
  Kind expected;
  const char* table;  // for Kind::Table
};

TEST(RecordPlacementTest, TellsWhoseARecordIs) {
  // people (id INTEGER PRIMARY KEY, name TEXT, age INTEGER) and notes (body TEXT, at INTEGER,
  // extra) and pairs (a TEXT, b INT, c) have rowids; codes (code TEXT PRIMARY KEY, n INTEGER)
  // has none. Page 40 is an index's root; that index's entries have two columns.
  const RecordPlacement placement({Shape("people", 10, false, {A::Integer, A::Text, A::Integer}, 0),
                                   Shape("notes", 20, false, {A::Text, A::Integer, A::Blob}),
                                   Shape("codes", 30, true, {A::Text, A::Integer}),
                                   Shape("pairs", 50, false, {A::Text, A::Integer, A::Blob})},
                                  {40}, {2});
  // Values count as evidence because of what affinity does on storing: a TEXT column would have
  // turned 5 into '5', so an integer there rules the table out, while an INTEGER column does keep
  // 5.5 as a real. Page 99 is no root given above, so that record is judged by shape, and text,
  // integer, blob fits both notes and pairs. On an index page {'x', 5} also has the two columns of
  // an index entry, yet codes is expected to win; {5, 7} cannot be a row of codes, whose first
  // column is TEXT, and so is an entry.
  const std::vector<PlacementCase> cases = {
      {"under a table's root", 10, true, {Null(), Text("a"), Int(5)}, Kind::Table, "people"},
      {"under a table's root, fewer columns (added later)",
       10,
       true,
       {Null(), Text("a")},
       Kind::Table,
       "people"},
      {"under a table's root, more columns than it has",
       10,
       true,
       {Null(), Text("a"), Int(5), Int(6)},
       Kind::Unknown,
       nullptr},
      {"under a table's root, but an index page",
       10,
       false,
       {Text("x"), Int(1)},
       Kind::Unknown,
       nullptr},
      {"under a table's root, values it could not hold",
       10,
       true,
       {Null(), Int(5), Text("x")},
       Kind::Unknown,
       nullptr},
      {"under an index's root", 40, false, {Int(3), Int(9)}, Kind::IndexEntry, nullptr},
      {"in the schema's tree",
       1,
       true,
       {Text("table"), Text("t"), Text("t"), Int(2), Null()},
       Kind::Schema,
       nullptr},
      {"tree unknown, one table fits", 0, true, {Null(), Text("a"), Int(5)}, Kind::Table, "people"},
      {"tree unknown, a real in an INTEGER column",
       0,
       true,
       {Null(), Text("a"), Real(5.5)},
       Kind::Table,
       "people"},
      {"tree unknown, two tables fit",
       99,
       true,
       {Text("x"), Int(5), Blob("\x01")},
       Kind::Unknown,
       nullptr},
      {"tree unknown, a value where the rowid alias keeps NULL",
       0,
       true,
       {Int(5), Text("a"), Int(5)},
       Kind::Unknown,
       nullptr},
      {"tree unknown, text in an INTEGER column",
       0,
       true,
       {Null(), Text("a"), Text("old")},
       Kind::Unknown,
       nullptr},
      {"index page, a WITHOUT ROWID table fits",
       0,
       false,
       {Text("x"), Int(5)},
       Kind::Table,
       "codes"},
      {"index page, the shape of an index entry",
       0,
       false,
       {Int(5), Int(7)},
       Kind::IndexEntry,
       nullptr},
      {"table page never goes to a WITHOUT ROWID table",
       0,
       true,
       {Text("x"), Int(5)},
       Kind::Unknown,
       nullptr},
  };
  for (const PlacementCase& c : cases) {
    SCOPED_TRACE(c.label);
    FoundRecord record;
    record.top = c.top;
    record.table = c.tableLeaf;
    // The rowid is the same in each case, index pages included, so no verdict can hinge on it.
    record.rowid = 1;
    record.values = c.values;
    const RecordPlacement::Decision decision = placement.Place(record);
    // The casts let a failure print both kinds as plain numbers.
    EXPECT_EQ(static_cast<int>(decision.kind), static_cast<int>(c.expected));
    // Both kinds are checked because `decision.table` is used as an index and `c.table` may be
    // null, which must not be compared with a string. A wrong kind has already failed the
    // expectation above.
    if (c.expected == Kind::Table && decision.kind == Kind::Table) {
      EXPECT_EQ(placement.Tables()[decision.table].name, c.table);
    }
  }
}

// The cases with two matching words pin the order of the rules: CHARINT holds both CHAR and INT
// and must come out as Integer. The empty type is that of a column declared without one.
TEST(TableShapeTest, AffinityFollowsSqlitesRules) {
  const std::vector<std::pair<const char*, A>> cases = {
      {"INTEGER", A::Integer},
      {"BIGINT", A::Integer},
      {"floating point", A::Integer},  // "INT" comes first in SQLite's rules
      {"VARCHAR(20)", A::Text},
      {"CLOB", A::Text},
      {"", A::Blob},
      {"blob", A::Blob},
      {"DOUBLE PRECISION", A::Real},
      {"DECIMAL(10,2)", A::Numeric},
      {"BOOLEAN", A::Numeric},
      {"CHARINT", A::Integer},
  };
  for (const auto& [type, expected] : cases) {
    SCOPED_TRACE(type);
    EXPECT_EQ(static_cast<int>(TableShape::AffinityOf(type)), static_cast<int>(expected));
  }
}

}  // namespace
}  // namespace quorrel::test
