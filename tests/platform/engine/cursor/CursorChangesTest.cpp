// Changes through a cursor: the edit buffer, Update and CancelUpdate, the errors of the
// cursor's states, and refusals by a snapshot and by a closed cursor.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/core/ErrorNumber.h"
#include "tests/platform/engine/cursor/EngineTestSupport.h"

namespace quorrel::test {
namespace {

using platform::Recordset;
using platform::RecordsetType;
using platform::Variant;
namespace err = platform::err;

// Asks the file by SQL instead of the cursor under test, so a test can compare what is stored with
// what the cursor shows. The inner query puts the rows in ID order before they are joined, as in
// 'Ann,Bob,Cid'.
std::string Names(const std::filesystem::path& file) {
  return SqlValue(file,
                  "SELECT group_concat(Name, ',') FROM (SELECT Name FROM People ORDER BY ID)");
}

TEST_F(PeopleTest, AddNewAppendsTheRowWithItsCounterAndDefaultsAndKeepsTheCurrentRow) {
  Recordset cursor = Open(RecordsetType::Dynaset);
  cursor.MoveNext();  // Bob
  cursor.AddNew();
  EXPECT_EQ(cursor.EditMode(), Recordset::EditModeKind::AddNew);
  cursor.SetField("Name", "Dee");
  EXPECT_EQ(cursor.Field("Name"), Variant("Dee"));  // the buffer, while the change is open
  // The column has a default of 7, but the database fills it in only when the row is inserted;
  // until then the buffer shows null for a field that was not set.
  EXPECT_TRUE(cursor.Field("Visits").IsNull());
  cursor.Update();

  EXPECT_EQ(cursor.EditMode(), Recordset::EditModeKind::None);
  // Update goes back to the row that was current before AddNew. The new row stands at the end, so
  // a caller who wants it must move there.
  EXPECT_EQ(cursor.Field("Name"), Variant("Bob"));
  EXPECT_EQ(cursor.RecordCount(), 4);
  cursor.MoveLast();
  EXPECT_EQ(cursor.Field("Name"), Variant("Dee"));
  EXPECT_EQ(cursor.Field("ID"), Variant(4));
  EXPECT_EQ(cursor.Field("Visits"), Variant(7));  // the column's default, from the database
  EXPECT_EQ(Names(Host()), "Ann,Bob,Cid,Dee");
}

TEST_F(PeopleTest, AddNewOnAnEmptyTableOrAtEofLeavesTheCursorWhereItWas) {
  Recordset empty = Open(RecordsetType::Dynaset, "Empty");
  empty.AddNew();
  empty.SetField("Name", "first");
  empty.Update();
  // There was no row to go back to, so the cursor stays at EOF although the table now holds one
  // row.
  EXPECT_TRUE(empty.Eof());
  EXPECT_EQ(empty.RecordCount(), 1);
  empty.MoveFirst();
  EXPECT_EQ(empty.Field("Name"), Variant("first"));

  Recordset cursor = Open(RecordsetType::Table);
  cursor.MoveLast();
  cursor.MoveNext();
  cursor.AddNew();
  cursor.SetField("Name", "Dee");
  cursor.Update();
  EXPECT_TRUE(cursor.Eof());
  // The added row comes after Cid and EOF now lies behind it, so a single step back gives Dee.
  cursor.MovePrevious();
  EXPECT_EQ(cursor.Field("Name"), Variant("Dee"));
}

TEST_F(PeopleTest, EditWritesOnlyTheChangedFieldsAndShowsWhatIsStored) {
  Recordset cursor = Open(RecordsetType::Dynaset);
  cursor.Edit();
  cursor.SetField("Note", "changed");
  // Another connection changes a field this edit leaves alone: it must survive.
  Sql(Host(), "UPDATE People SET Visits = 99 WHERE ID = 1");
  cursor.Update();
  EXPECT_EQ(SqlValue(Host(), "SELECT Note || '/' || Visits FROM People WHERE ID = 1"),
            "changed/99");
  // Visits was never set through this cursor, so 99 shows that the row is read again from the
  // database and not kept as it was at Edit.
  EXPECT_EQ(cursor.Field("Visits"), Variant(99));
  EXPECT_EQ(cursor.Field("Note"), Variant("changed"));
}

TEST_F(PeopleTest, CancelUpdateDropsTheBuffer) {
  Recordset cursor = Open(RecordsetType::Dynaset);
  cursor.Edit();
  cursor.SetField("Name", "Zed");
  cursor.CancelUpdate();
  // With the buffer gone, the field comes from the stored row again.
  EXPECT_EQ(cursor.Field("Name"), Variant("Ann"));
  cursor.AddNew();
  cursor.SetField("Name", "Zed");
  cursor.CancelUpdate();
  EXPECT_EQ(cursor.RecordCount(), 3);
  EXPECT_EQ(Names(Host()), "Ann,Bob,Cid");
}

TEST_F(PeopleTest, MovingDuringAnEditDropsIt) {
  Recordset cursor = Open(RecordsetType::Dynaset);
  cursor.Edit();
  cursor.SetField("Name", "Zed");
  cursor.MoveNext();
  EXPECT_EQ(cursor.EditMode(), Recordset::EditModeKind::None);
  // The move itself raises nothing; it ends the edit, so Update finds no open change and is
  // refused as if Edit had never been called.
  EXPECT_EQ(ErrorOf([&] { cursor.Update(); }), err::kUpdateWithoutAddNew);
  EXPECT_EQ(Names(Host()), "Ann,Bob,Cid");
}

// One way to make Update fail, and the way out of it. Both functions work on the same open buffer:
// what fill has set stays there, and correct changes only the field that was refused.
struct RefusedUpdate {
  const char* name;
  const char* schema;  // extra SQL for the table
  std::function<void(Recordset&)> fill;
  int error;
  std::function<void(Recordset&)> correct;
};

class FailedUpdate : public PeopleTest, public ::testing::WithParamInterface<RefusedUpdate> {};

TEST_P(FailedUpdate, LeavesTheBufferForTheCallerToCorrectOrCancel) {
  const RefusedUpdate& refused = GetParam();
  // Runs before the cursor is opened, so that the cursor meets the finished table. A case that
  // needs no extra schema passes SELECT 1, which changes nothing.
  Sql(Host(), refused.schema);
  Recordset cursor = Open(RecordsetType::Dynaset);
  cursor.AddNew();
  refused.fill(cursor);
  EXPECT_EQ(ErrorOf([&] { cursor.Update(); }), refused.error);
  // If the failed Update had closed the change, the SetField in correct would raise
  // kUpdateWithoutAddNew.
  EXPECT_EQ(cursor.EditMode(), Recordset::EditModeKind::AddNew);
  EXPECT_EQ(cursor.RecordCount(), 3);
  refused.correct(cursor);
  cursor.Update();
  EXPECT_EQ(cursor.RecordCount(), 4);
  EXPECT_EQ(SqlValue(Host(), "SELECT count(*) FROM People"), "4");
}

// The first case sets only Note and so leaves the required Name out; the second repeats the stored
// name Ann under a unique index. The name Dee mends both, and the second Update brings the count
// from 3 to 4.
INSTANTIATE_TEST_SUITE_P(
    Refusals, FailedUpdate,
    ::testing::Values(RefusedUpdate{"RequiredFieldMissing", "SELECT 1",
                                    [](Recordset& r) { r.SetField("Note", "no name"); },
                                    err::kFieldRequired,
                                    [](Recordset& r) { r.SetField("Name", "Dee"); }},
                      RefusedUpdate{"DuplicateKey", "CREATE UNIQUE INDEX OneName ON People (Name)",
                                    [](Recordset& r) { r.SetField("Name", "Ann"); },
                                    err::kDuplicateKey,
                                    [](Recordset& r) { r.SetField("Name", "Dee"); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PeopleTest, TheCounterIsTheDatabasesToSet) {
  Recordset cursor = Open(RecordsetType::Dynaset);
  cursor.AddNew();
  // The refusal comes at SetField and not as late as Update. It leaves the AddNew open, so the
  // CancelUpdate that follows has something to cancel.
  EXPECT_EQ(ErrorOf([&] { cursor.SetField("ID", 40); }), err::kFieldNotUpdatable);
  cursor.CancelUpdate();
  cursor.Edit();
  // Field names are matched without regard to case, so the lower-case spelling is refused as well.
  EXPECT_EQ(ErrorOf([&] { cursor.SetField("id", 40); }), err::kFieldNotUpdatable);
}

struct StateCase {
  const char* name;
  std::function<void(Recordset&)> reach;  // brings the cursor into a state without a row
};

struct Operation {
  const char* name;
  std::function<void(Recordset&)> run;
};

// Operations that need a current row. SetField is among them although no change is open: without a
// row it must raise kNoCurrentRecord, while on a current row the same call raises
// kUpdateWithoutAddNew. The missing row is therefore reported first.
const Operation kRowOperations[] = {
    {"Field", [](Recordset& r) { (void)r.Field("Name"); }},
    {"SetField", [](Recordset& r) { r.SetField("Name", "x"); }},
    {"Edit", [](Recordset& r) { r.Edit(); }},
    {"Delete", [](Recordset& r) { r.Delete(); }},
    {"GetBookmark", [](Recordset& r) { (void)r.GetBookmark(); }},
};

class NoCurrentRow : public PeopleTest,
                     public ::testing::WithParamInterface<std::tuple<StateCase, Operation>> {};

TEST_P(NoCurrentRow, Raises3021) {
  const auto& [state, operation] = GetParam();
  // Emptiness belongs to the table and cannot be reached by a move, so that state is picked by its
  // name. The std::string makes this a comparison of texts; two char pointers would be compared by
  // address.
  Recordset cursor =
      Open(RecordsetType::Dynaset, state.name == std::string("Empty") ? "Empty" : "People");
  state.reach(cursor);
  // The position is -1 in all four states, also on the hole after a deletion, where neither end
  // has been reached.
  EXPECT_EQ(cursor.AbsolutePosition(), -1);
  EXPECT_EQ(ErrorOf([&] { operation.run(cursor); }), err::kNoCurrentRecord);
}

// Four states with five operations give 20 tests.
INSTANTIATE_TEST_SUITE_P(
    States, NoCurrentRow,
    ::testing::Combine(::testing::Values(StateCase{"Empty", [](Recordset&) {}},
                                         StateCase{"AtEof",
                                                   [](Recordset& r) {
                                                     r.MoveLast();
                                                     r.MoveNext();
                                                   }},
                                         StateCase{"AtBof", [](Recordset& r) { r.MovePrevious(); }},
                                         StateCase{"AfterDelete",
                                                   [](Recordset& r) { r.Delete(); }}),
                       ::testing::ValuesIn(kRowOperations)),
    [](const auto& info) {
      // Joins both names, as in AfterDelete_GetBookmark, because googletest demands unique names
      // and the state alone would repeat for each operation.
      return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    });

TEST_F(PeopleTest, UpdateOrCancelWithoutAChangeRaises3020) {
  Recordset cursor = Open(RecordsetType::Dynaset);
  EXPECT_EQ(ErrorOf([&] { cursor.Update(); }), err::kUpdateWithoutAddNew);
  EXPECT_EQ(ErrorOf([&] { cursor.CancelUpdate(); }), err::kUpdateWithoutAddNew);
  // The cursor stands on Ann here, so the error is about the missing Edit or AddNew and not about
  // a missing row.
  EXPECT_EQ(ErrorOf([&] { cursor.SetField("Name", "x"); }), err::kUpdateWithoutAddNew);
  EXPECT_EQ(Names(Host()), "Ann,Bob,Cid");
}

// SetField and Update are tried without an open change, yet a snapshot must answer them with
// kReadOnly: the refusal of changes comes before the check for an open one.
const Operation kChanges[] = {
    {"AddNew", [](Recordset& r) { r.AddNew(); }},
    {"Edit", [](Recordset& r) { r.Edit(); }},
    {"Delete", [](Recordset& r) { r.Delete(); }},
    {"SetField", [](Recordset& r) { r.SetField("Name", "x"); }},
    {"Update", [](Recordset& r) { r.Update(); }},
};

class SnapshotChange : public PeopleTest, public ::testing::WithParamInterface<Operation> {};

TEST_P(SnapshotChange, IsRefusedWith3027) {
  Recordset cursor = Open(RecordsetType::Snapshot);
  EXPECT_FALSE(cursor.Updatable());
  EXPECT_EQ(ErrorOf([&] { GetParam().run(cursor); }), err::kReadOnly);
  EXPECT_EQ(Names(Host()), "Ann,Bob,Cid");
  // The refused operation, Delete included, leaves the cursor on its row with the stored value
  // readable.
  EXPECT_EQ(cursor.Field("Name"), Variant("Ann"));
}

INSTANTIATE_TEST_SUITE_P(Changes, SnapshotChange, ::testing::ValuesIn(kChanges),
                         [](const auto& info) { return std::string(info.param.name); });

// Calls that must raise once the cursor is closed. They include plain questions such as Eof, and
// Close itself, so closing twice is an error too. IsOpen is not listed, because it has to answer
// on a closed cursor. A new method of the cursor is covered only if it gets an entry here.
const Operation kEveryUse[] = {
    {"Type", [](Recordset& r) { (void)r.Type(); }},
    {"Updatable", [](Recordset& r) { (void)r.Updatable(); }},
    {"Eof", [](Recordset& r) { (void)r.Eof(); }},
    {"Bof", [](Recordset& r) { (void)r.Bof(); }},
    {"MoveFirst", [](Recordset& r) { r.MoveFirst(); }},
    {"MoveLast", [](Recordset& r) { r.MoveLast(); }},
    {"MoveNext", [](Recordset& r) { r.MoveNext(); }},
    {"MovePrevious", [](Recordset& r) { r.MovePrevious(); }},
    {"RecordCount", [](Recordset& r) { (void)r.RecordCount(); }},
    {"AddNew", [](Recordset& r) { r.AddNew(); }},
    {"Edit", [](Recordset& r) { r.Edit(); }},
    {"Update", [](Recordset& r) { r.Update(); }},
    {"CancelUpdate", [](Recordset& r) { r.CancelUpdate(); }},
    {"Delete", [](Recordset& r) { r.Delete(); }},
    {"Close", [](Recordset& r) { r.Close(); }},
    {"EditMode", [](Recordset& r) { (void)r.EditMode(); }},
    {"Field", [](Recordset& r) { (void)r.Field("Name"); }},
    {"SetField", [](Recordset& r) { r.SetField("Name", "x"); }},
    {"FieldNames", [](Recordset& r) { (void)r.FieldNames(); }},
    {"GetBookmark", [](Recordset& r) { (void)r.GetBookmark(); }},
    {"SetBookmark", [](Recordset& r) { r.SetBookmark(1); }},
    {"AbsolutePosition", [](Recordset& r) { (void)r.AbsolutePosition(); }},
    {"SetAbsolutePosition", [](Recordset& r) { r.SetAbsolutePosition(0); }},
    {"ValueAt", [](Recordset& r) { (void)r.ValueAt(0, "Name"); }},
    {"SetObserver", [](Recordset& r) { r.SetObserver(nullptr); }},
};

// A way to end up with a cursor that is not open. The function receives the running test, because
// opening a cursor needs its database.
struct ClosedBy {
  const char* name;
  std::function<Recordset(PeopleTest&)> make;
};

class ClosedCursor : public PeopleTest,
                     public ::testing::WithParamInterface<std::tuple<ClosedBy, Operation>> {};

TEST_P(ClosedCursor, Raises3420OnEveryUse) {
  const auto& [how, operation] = GetParam();
  Recordset cursor = how.make(*this);
  EXPECT_FALSE(cursor.IsOpen());
  EXPECT_EQ(ErrorOf([&] { operation.run(cursor); }), err::kObjectInvalid);
}

Recordset OpenedThenClosed(PeopleTest& test, RecordsetType type) {
  Recordset cursor = test.Open(type);
  cursor.Close();
  return cursor;
}

// Returns the source of the move, not its target. The target takes over the open cursor and is
// destroyed at the end of this function; the source must then behave like a closed cursor, which
// the language by itself does not promise of a moved-from object.
Recordset MovedFrom(PeopleTest& test) {
  Recordset cursor = test.Open(RecordsetType::Dynaset);
  Recordset other = std::move(cursor);
  EXPECT_TRUE(other.IsOpen());
  return cursor;
}

// Four ways of being closed with 25 uses give 100 tests.
INSTANTIATE_TEST_SUITE_P(
    Uses, ClosedCursor,
    ::testing::Combine(
        ::testing::Values(
            ClosedBy{"DynasetClosed",
                     [](PeopleTest& t) { return OpenedThenClosed(t, RecordsetType::Dynaset); }},
            ClosedBy{"SnapshotClosed",
                     [](PeopleTest& t) { return OpenedThenClosed(t, RecordsetType::Snapshot); }},
            ClosedBy{"MovedFrom", MovedFrom},
            ClosedBy{"NeverOpened", [](PeopleTest&) { return Recordset(); }}),
        ::testing::ValuesIn(kEveryUse)),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    });

TEST_F(PeopleTest, ClosingKeepsTheStoredRowsAndAPendingChangeIsDropped) {
  Recordset cursor = Open(RecordsetType::Dynaset);
  cursor.AddNew();
  cursor.SetField("Name", "Dee");
  // Closing with an AddNew still open raises nothing and inserts nothing, so Dee never reaches the
  // table.
  cursor.Close();
  EXPECT_EQ(Names(Host()), "Ann,Bob,Cid");
}

}  // namespace
}  // namespace quorrel::test
