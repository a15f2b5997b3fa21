/*
 * Runs a data control against a small control database and checks when its cursor is opened, kept,
 * replaced or closed, and which signals tell of it. The fixture binds the control to two rows of
 * tblFiles but leaves Refresh to the tests, since there is no cursor before it. Errors are
 * compared by number. A QSignalSpy counts from the moment it is constructed, so its place before
 * or after a Refresh decides what a test measures.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <functional>
#include <string>

#include "platform/core/Error.h"
#include "platform/toolkit/DataControl.h"
#include "tests/support/ControlDatabaseFixture.h"

namespace {

using quorrel::test::ControlDatabaseFixture;

// Returns 0 when nothing was thrown, so a match with a nonzero number also proves that the action
// failed. Exceptions of other types pass through and fail the test.
int ErrorNumberOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const platform::Error& error) {
    return error.Number();
  }
  return 0;
}

class DataControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The order matters: a.mdb is expected as the first row, and b.mdb is the row at position 1
    // after one MoveNext.
    fixture_.AddListedFile("C:\\data\\a.mdb", "first", "1.0", true);
    fixture_.AddListedFile("C:\\data\\b.mdb", "second", "2.0", false);
    data_.SetDatabaseName(fixture_.ControlDatabase());
    data_.SetRecordSource("tblFiles");
  }

  // Declared before data_ and so destroyed after it: the control goes away while its database
  // still exists.
  ControlDatabaseFixture fixture_;
  platform::DataControl data_;
};

TEST_F(DataControlTest, UnrefreshedControlHasNoCursor) {
  EXPECT_FALSE(data_.HasRecordset());
  EXPECT_EQ(ErrorNumberOf([&] { data_.Recordset(); }), 91);
}

TEST_F(DataControlTest, RefreshOpensAnUpdatableDynasetOnItsFirstRow) {
  QSignalSpy reopened(&data_, &platform::DataControl::Reopened);
  data_.Refresh();
  EXPECT_EQ(reopened.count(), 1);
  platform::Recordset& cursor = data_.Recordset();
  EXPECT_EQ(cursor.Type(), platform::RecordsetType::Dynaset);
  EXPECT_TRUE(cursor.Updatable());
  EXPECT_EQ(cursor.Field("DataFileName").ToText(), "C:\\data\\a.mdb");
}

TEST_F(DataControlTest, SnapshotIsReadOnly) {
  data_.SetRecordsetType(platform::RecordsetType::Snapshot);
  data_.Refresh();
  EXPECT_FALSE(data_.Recordset().Updatable());
  EXPECT_EQ(ErrorNumberOf([&] { data_.Recordset().Edit(); }), 3027);
}

TEST_F(DataControlTest, FailedRefreshKeepsThePreviousCursor) {
  data_.Refresh();
  platform::Recordset& before = data_.Recordset();
  // Leaves the first row on purpose. A cursor that had been reopened or moved would not still be
  // at position 1 after the failed refreshes.
  before.MoveNext();

  struct FailingBinding {
    const char* name;
    std::string database;
    std::string source;
    int error;
  };
  const FailingBinding cases[] = {
      {"missing table", fixture_.ControlDatabase(), "tblMissing", 3078},
      {"missing database", fixture_.ProgramDirectory() + "\\None.mdb", "tblFiles", 3024},
  };
  for (const FailingBinding& c : cases) {
    // New spies for each case start at zero, so a signal in one case cannot be blamed on the next.
    QSignalSpy reopened(&data_, &platform::DataControl::Reopened);
    QSignalSpy closed(&data_, &platform::DataControl::Closed);
    data_.SetDatabaseName(c.database);
    data_.SetRecordSource(c.source);
    EXPECT_EQ(ErrorNumberOf([&] { data_.Refresh(); }), c.error) << c.name;
    EXPECT_EQ(&data_.Recordset(), &before) << c.name;
    EXPECT_TRUE(before.IsOpen()) << c.name;
    EXPECT_EQ(before.AbsolutePosition(), 1) << c.name;
    EXPECT_EQ(reopened.count(), 0) << c.name;
    EXPECT_EQ(closed.count(), 0) << c.name;
  }

  // A closed cursor stays closed after a failed refresh as well.
  before.Close();
  // The control still has the binding of the last case, the missing database, hence 3024 and not
  // 3078.
  EXPECT_EQ(ErrorNumberOf([&] { data_.Refresh(); }), 3024);
  EXPECT_FALSE(data_.Recordset().IsOpen());
  EXPECT_EQ(ErrorNumberOf([&] { data_.Recordset().MoveFirst(); }), 3420);
}

TEST_F(DataControlTest, RefreshClosesThePreviousCursorButKeepsItAlive) {
  data_.Refresh();
  // This reference is used after the next Refresh, which works only because the control keeps the
  // replaced object in memory, closed.
  platform::Recordset& old = data_.Recordset();
  data_.Refresh();
  EXPECT_NE(&data_.Recordset(), &old);
  EXPECT_FALSE(old.IsOpen());
  EXPECT_EQ(ErrorNumberOf([&] { old.MoveNext(); }), 3420);
  EXPECT_TRUE(data_.Recordset().IsOpen());
}

TEST_F(DataControlTest, CursorChangesAreAnnounced) {
  data_.Refresh();
  QSignalSpy current(&data_, &platform::DataControl::CurrentChanged);
  QSignalSpy row(&data_, &platform::DataControl::RowChanged);
  QSignalSpy rows(&data_, &platform::DataControl::RowsChanged);
  QSignalSpy closed(&data_, &platform::DataControl::Closed);
  platform::Recordset& cursor = data_.Recordset();

  cursor.MoveNext();
  EXPECT_EQ(current.count(), 1);
  cursor.Edit();
  cursor.SetField("Version", platform::Variant("2.1"));
  cursor.Update();
  ASSERT_EQ(row.count(), 1);
  // The signal's first argument is the row's position: 1, since one MoveNext went from row 0 to
  // row 1.
  EXPECT_EQ(row.at(0).at(0).toInt(), 1);
  cursor.Delete();
  EXPECT_EQ(rows.count(), 1);
  cursor.Close();
  EXPECT_EQ(closed.count(), 1);
}

TEST_F(DataControlTest, ReplacedCursorIsNoLongerAnnounced) {
  data_.Refresh();
  platform::Recordset& old = data_.Recordset();
  data_.Refresh();
  // Both spies start after the second Refresh, so the single CurrentChanged can come only from the
  // MoveNext below.
  QSignalSpy closed(&data_, &platform::DataControl::Closed);
  QSignalSpy current(&data_, &platform::DataControl::CurrentChanged);
  data_.Recordset().MoveNext();
  EXPECT_EQ(current.count(), 1);
  EXPECT_FALSE(old.IsOpen());
  EXPECT_EQ(closed.count(), 0);
}

}  // namespace
