// What a cursor shows while others write: live values of a dynaset, the fixed copy of a
// snapshot; bookmarks, positions for a grid, and what an observer is told.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/ErrorNumber.h"
#include "platform/engine/RecordsetObserver.h"
#include "tests/platform/engine/cursor/EngineTestSupport.h"

namespace quorrel::test {
namespace {

using platform::Recordset;
using platform::RecordsetType;
using platform::Variant;
namespace err = platform::err;

// Runs once per cursor type on the one database that SetUp built. The statements go through a
// separate connection, so the cursor can learn of them only by rereading the file. Field reads the
// current row afresh, while ValueAt may answer from values it read earlier until the refresh
// interval has passed.
TEST_F(PeopleTest, DynasetReadsValuesLiveButKeepsItsKeys) {
  for (const RecordsetType type : {RecordsetType::Dynaset, RecordsetType::Table}) {
    Recordset cursor = Open(type);
    // This first read is what makes the later check meaningful: without it ValueAt would have
    // nothing old to show.
    EXPECT_EQ(cursor.ValueAt(1, "Note"), Variant("second"));  // cached from here on
    Sql(Host(),
        "UPDATE People SET Note = 'live' WHERE Name = 'Bob';"
        "INSERT INTO People (Name) VALUES ('Eve')");
    cursor.MoveNext();
    EXPECT_EQ(cursor.Field("Note"), Variant("live"));  // the current row: at once
    // Without this wait ValueAt could still rightly answer "second", and the next check would fail
    // now and then.
    WaitForValueRefresh();
    EXPECT_EQ(cursor.ValueAt(1, "Note"), Variant("live"));
    EXPECT_EQ(cursor.RecordCount(), 3);  // another connection's addition is not shown
    // Puts the rows back for the next pass of the loop, which expects Bob's note to be "second"
    // and a count of 3 taken at its own opening.
    Sql(Host(),
        "UPDATE People SET Note = 'second' WHERE Name = 'Bob';"
        "DELETE FROM People WHERE Name = 'Eve'");
  }
}

// Two cursors on one connection: what one writes, the other's grid shows at once.
TEST_F(PeopleTest, ChangesThroughTheSameConnectionShowAtOnce) {
  // Both cursors come from database_ and so share its connection. That is why no wait for the
  // refresh interval stands between the writes and the checks.
  Recordset grid = Open(RecordsetType::Dynaset);
  Recordset code = Open(RecordsetType::Dynaset);
  // Has the grid read Cid before the change, so a value kept from this read would show up as a
  // failure below.
  EXPECT_EQ(grid.ValueAt(2, "Name"), Variant("Cid"));
  code.MoveLast();
  code.Edit();
  code.SetField("Name", "Cyd");
  code.Update();
  EXPECT_EQ(grid.ValueAt(2, "Name"), Variant("Cyd"));
  code.Delete();
  // A row deleted through another cursor keeps its position here: 2 is still a valid position, and
  // reading it raises kRecordDeleted rather than kNoCurrentRecord. Only a cursor's own deletion
  // closes the gap, as PositionsCountTheRowsThatAreNotDeleted shows.
  EXPECT_EQ(ErrorOf([&] { (void)grid.ValueAt(2, "Name"); }), err::kRecordDeleted);
}

TEST_F(PeopleTest, RowDeletedByAnotherConnectionReads3167) {
  Recordset cursor = Open(RecordsetType::Dynaset);
  // Takes Bob's bookmark while the row still exists, so that the failure further down comes from
  // the deletion and not from a bookmark that was never valid.
  const Recordset::Bookmark bob = [&] {
    cursor.MoveNext();
    return cursor.GetBookmark();
  }();
  cursor.MoveFirst();
  Sql(Host(), "DELETE FROM People WHERE Name = 'Bob'");
  cursor.MoveNext();  // lands on the row; reading it tells
  EXPECT_EQ(ErrorOf([&] { (void)cursor.Field("Name"); }), err::kRecordDeleted);
  EXPECT_EQ(ErrorOf([&] { cursor.Edit(); }), err::kRecordDeleted);
  EXPECT_EQ(ErrorOf([&] { cursor.Delete(); }), err::kRecordDeleted);
  EXPECT_EQ(ErrorOf([&] { (void)cursor.ValueAt(1, "Name"); }), err::kRecordDeleted);
  cursor.MoveFirst();
  // Moving by bookmark checks that the row exists, unlike MoveNext above, which lands on the
  // deleted row without an error.
  EXPECT_EQ(ErrorOf([&] { cursor.SetBookmark(bob); }), err::kRecordDeleted);
  EXPECT_EQ(cursor.Field("Name"), Variant("Ann"));  // the failed move left the cursor alone
  // Two moves are needed from Ann to Cid, since the dead row still takes up position 1: the first
  // lands on Bob's place, the second on Cid.
  cursor.MoveNext();
  cursor.MoveNext();
  EXPECT_EQ(cursor.Field("Name"), Variant("Cid"));
}

// The row vanishes between Edit and Update, so the loss comes to light only when the buffer is
// written. The failed Update must leave the cursor in edit mode, so that the caller still has what
// was typed and can decide what to do with it.
TEST_F(PeopleTest, EditOfARowDeletedMeanwhileRaises3167AndKeepsTheBuffer) {
  Recordset cursor = Open(RecordsetType::Dynaset);
  cursor.Edit();
  cursor.SetField("Note", "late");
  Sql(Host(), "DELETE FROM People WHERE Name = 'Ann'");
  EXPECT_EQ(ErrorOf([&] { cursor.Update(); }), err::kRecordDeleted);
  EXPECT_EQ(cursor.EditMode(), Recordset::EditModeKind::Edit);
  // Three rows less Ann makes 2: the failed Update did not put the row back.
  EXPECT_EQ(SqlValue(Host(), "SELECT count(*) FROM People"), "2");
}

TEST_F(PeopleTest, SnapshotShowsTheRowsAsTheyWereAtOpening) {
  Recordset snapshot = Open(RecordsetType::Snapshot);
  // One change of each sort, all after opening: a new name for Ann, the loss of Bob and a fourth
  // row. A live cursor would betray at least one of them in the names or the count below.
  Sql(Host(),
      "UPDATE People SET Name = 'Changed' WHERE ID = 1;"
      "DELETE FROM People WHERE ID = 2;"
      "INSERT INTO People (Name) VALUES ('New')");
  std::vector<std::string> names;
  for (; !snapshot.Eof(); snapshot.MoveNext())
    names.push_back(snapshot.Field("Name").ToText());
  EXPECT_EQ(names, (std::vector<std::string>{"Ann", "Bob", "Cid"}));
  EXPECT_EQ(snapshot.RecordCount(), 3);
  // The loop has left the snapshot at its end, so this also shows that ValueAt needs no current
  // row.
  EXPECT_EQ(snapshot.ValueAt(1, "Name"), Variant("Bob"));
}

// Bookmarks are taken from the last row first and then from the first row, so returning to them
// means jumping in both directions. All three cursor types must behave alike here.
TEST_F(PeopleTest, BookmarksReturnToTheirRows) {
  for (const RecordsetType type :
       {RecordsetType::Dynaset, RecordsetType::Table, RecordsetType::Snapshot}) {
    Recordset cursor = Open(type);
    cursor.MoveLast();
    const Recordset::Bookmark cid = cursor.GetBookmark();
    cursor.MoveFirst();
    const Recordset::Bookmark ann = cursor.GetBookmark();
    EXPECT_NE(ann, cid);
    cursor.SetBookmark(cid);
    EXPECT_EQ(cursor.Field("Name"), Variant("Cid"));
    // Steps off the last row on purpose: the next bookmark must bring the cursor back from the end
    // and clear Eof, not just move it between rows.
    cursor.MoveNext();
    EXPECT_TRUE(cursor.Eof());
    cursor.SetBookmark(ann);
    EXPECT_FALSE(cursor.Eof());
    EXPECT_EQ(cursor.Field("Name"), Variant("Ann"));
  }
}

TEST_F(PeopleTest, BookmarkOfARowThisCursorDeletedRaises3167) {
  Recordset cursor = Open(RecordsetType::Dynaset);
  const Recordset::Bookmark ann = cursor.GetBookmark();
  cursor.Delete();
  EXPECT_EQ(ErrorOf([&] { cursor.SetBookmark(ann); }), err::kRecordDeleted);
  // A bookmark that this cursor never handed out gives the same error as one whose row is gone, so
  // callers have a single case to handle.
  EXPECT_EQ(ErrorOf([&] { cursor.SetBookmark(12345); }), err::kRecordDeleted);
}

// Follows the numbering through a deletion and an addition. Ann, Bob and Cid start at 0, 1 and 2;
// once Bob is deleted through this cursor, Cid moves up to 1 and position 2 is free until Dee is
// added there.
TEST_F(PeopleTest, PositionsCountTheRowsThatAreNotDeleted) {
  Recordset cursor = Open(RecordsetType::Dynaset);
  EXPECT_EQ(cursor.AbsolutePosition(), 0);
  cursor.MoveNext();
  cursor.Delete();  // Bob: the hole is not counted
  // After Delete the cursor stands on no countable row until it is moved, and -1 says so.
  EXPECT_EQ(cursor.AbsolutePosition(), -1);
  EXPECT_EQ(cursor.ValueAt(0, "Name"), Variant("Ann"));
  EXPECT_EQ(cursor.ValueAt(1, "Name"), Variant("Cid"));
  // Position 2 was Cid's before the deletion and is now one past the end. Positions outside 0 to
  // count - 1 raise an error rather than being clamped to the nearest row.
  EXPECT_EQ(ErrorOf([&] { (void)cursor.ValueAt(2, "Name"); }), err::kNoCurrentRecord);
  EXPECT_EQ(ErrorOf([&] { (void)cursor.ValueAt(-1, "Name"); }), err::kNoCurrentRecord);
  cursor.SetAbsolutePosition(1);
  EXPECT_EQ(cursor.Field("Name"), Variant("Cid"));
  EXPECT_EQ(cursor.AbsolutePosition(), 1);
  // A refused position must leave the current row as it was; the next line checks that it is still
  // Cid.
  EXPECT_EQ(ErrorOf([&] { cursor.SetAbsolutePosition(2); }), err::kNoCurrentRecord);
  EXPECT_EQ(cursor.Field("Name"), Variant("Cid"));
  cursor.AddNew();
  cursor.SetField("Name", "Dee");
  cursor.Update();
  // The new row goes to the end, at position 2, and the cursor stays on Cid at position 1 instead
  // of jumping to the row it added.
  EXPECT_EQ(cursor.ValueAt(2, "Name"), Variant("Dee"));
  EXPECT_EQ(cursor.AbsolutePosition(), 1);
}

// A grid can fetch cells of other rows through ValueAt while code goes on using the current row,
// so the read must leave both the row and its position alone.
TEST_F(PeopleTest, ValueAtDoesNotMoveTheCursor) {
  Recordset cursor = Open(RecordsetType::Dynaset);
  EXPECT_EQ(cursor.ValueAt(2, "Name"), Variant("Cid"));
  EXPECT_EQ(cursor.Field("Name"), Variant("Ann"));
  EXPECT_EQ(cursor.AbsolutePosition(), 0);
}

// Reads many rows, across the cursor's blocks, while another connection changes some.
TEST_F(PeopleTest, ValuesStayLiveAcrossALargeCursor) {
  // Adds p1 to p500 after the three people, which gives 503 rows. Visits equals the number in the
  // name, so the expected value can be worked out from the position alone.
  Sql(Host(),
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 500) "
      "INSERT INTO People (Name, Visits) SELECT 'p' || i, i FROM n");
  Recordset cursor = Open(RecordsetType::Dynaset);
  ASSERT_EQ(cursor.RecordCount(), 503);
  // Reads every seventh row, from 0 to 497, so that older values are held all over the cursor,
  // with unread rows between them, before the other connection writes.
  for (int position = 0; position < 503; position += 7)
    (void)cursor.ValueAt(position, "Visits");
  Sql(Host(), "UPDATE People SET Visits = -Visits WHERE Name LIKE 'p%'");
  WaitForValueRefresh();
  // Starts at 3 to skip Ann, Bob and Cid, whose names do not match 'p%'. Position 3 holds p1 and
  // must read -(3 - 2) = -1; position 502 holds p500 and must read -500.
  for (int position = 3; position < 503; ++position) {
    ASSERT_EQ(cursor.ValueAt(position, "Visits"), Variant(-(position - 2))) << position;
  }
}

// Writes each notification down as a short text in the order of arrival, so one comparison of
// lists checks the kind, the number, the order and the row position together.
class RecordingObserver : public platform::RecordsetObserver {
 public:
  void CurrentChanged() override { events.push_back("current"); }
  void RowChanged(std::int32_t position) override {
    events.push_back("row " + std::to_string(position));
  }
  void RowsChanged() override { events.push_back("rows"); }
  void Closed() override { events.push_back("closed"); }
  std::vector<std::string> events;
};

// One scenario: what is done to a freshly opened cursor, and the full list of notifications it
// must cause. An empty list means that silence is expected.
struct ObservedCase {
  const char* name;
  std::function<void(Recordset&)> act;
  std::vector<std::string> events;
};

class Observed : public PeopleTest, public ::testing::WithParamInterface<ObservedCase> {};

TEST_P(Observed, TellsTheObserver) {
  RecordingObserver observer;  // outlives the cursor, which tells it of its close
  Recordset cursor = Open(RecordsetType::Dynaset);
  // Attached only after opening, so nothing that happens during Open can enter the list.
  cursor.SetObserver(&observer);
  GetParam().act(cursor);
  // Compared while the cursor is still alive; the close that comes with its destruction would
  // otherwise add a "closed" to each list that lacks one.
  EXPECT_EQ(observer.events, GetParam().events);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, Observed,
    ::testing::Values(ObservedCase{"Moves",
                                   [](Recordset& r) {
                                     // Six ways of moving, each of which must give exactly one
                                     // "current", whether it steps, jumps to an end or goes to a
                                     // position or bookmark.
                                     r.MoveNext();
                                     r.MoveLast();
                                     r.MovePrevious();
                                     r.MoveFirst();
                                     r.SetAbsolutePosition(2);
                                     r.SetBookmark(1);
                                   },
                                   {"current", "current", "current", "current", "current",
                                    "current"}},
                      ObservedCase{"Edit",
                                   [](Recordset& r) {
                                     // The move accounts for "current". Edit and SetField touch
                                     // only the buffer and tell nothing; Update then reports Bob's
                                     // position, 1.
                                     r.MoveNext();
                                     r.Edit();
                                     r.SetField("Note", "x");
                                     r.Update();
                                   },
                                   {"current", "row 1"}},
                      ObservedCase{"AddNew",
                                   [](Recordset& r) {
                                     // Only "rows" is expected, because adding a row leaves the
                                     // current row where it was.
                                     r.AddNew();
                                     r.SetField("Name", "Dee");
                                     r.Update();
                                   },
                                   {"rows"}},
                      ObservedCase{"Delete", [](Recordset& r) { r.Delete(); }, {"rows", "current"}},
                      ObservedCase{"CancelledChangeTellsNothing",
                                   [](Recordset& r) {
                                     // The new row never leaves the buffer, so observers have
                                     // nothing to redraw.
                                     r.AddNew();
                                     r.CancelUpdate();
                                   },
                                   {}},
                      ObservedCase{"Close", [](Recordset& r) { r.Close(); }, {"closed"}},
                      ObservedCase{"RemovedObserverHearsNothing",
                                   [](Recordset& r) {
                                     // Comes before the move and the close, so both of them happen
                                     // with nobody listening.
                                     r.SetObserver(nullptr);
                                     r.MoveNext();
                                     r.Close();
                                   },
                                   {}}),
    [](const auto& info) { return std::string(info.param.name); });

// An observer may look at the cursor from inside Closed, so the cursor must already count as
// closed by then.
TEST_F(PeopleTest, ObserverFindsTheCursorClosedWhenToldOfTheClose) {
  struct Asking : platform::RecordsetObserver {
    Recordset* cursor = nullptr;
    // Starts as true so that the test also fails when Closed is never called.
    bool openWhenTold = true;
    void Closed() override { openWhenTold = cursor->IsOpen(); }
  } observer;
  Recordset cursor = Open(RecordsetType::Dynaset);
  observer.cursor = &cursor;
  cursor.SetObserver(&observer);
  cursor = Recordset();  // closing by assignment tells too
  EXPECT_FALSE(observer.openWhenTold);
}

}  // namespace
}  // namespace quorrel::test
