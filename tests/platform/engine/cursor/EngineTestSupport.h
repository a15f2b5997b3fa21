#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <thread>

#include "platform/core/Error.h"
#include "platform/core/Variant.h"
#include "platform/engine/Database.h"
#include "platform/engine/DatabaseEngine.h"
#include "platform/engine/SqliteConnection.h"
#include "platform/engine/SqliteStatement.h"
#include "tests/support/ControlDatabaseFixture.h"

namespace platform {

// Variants print as their kind and text form in test failures.
inline void PrintTo(const Variant& value, std::ostream* out) {
  if (value.IsNull()) {
    *out << "Null";
  } else {
    *out << "kind " << static_cast<int>(value.GetKind()) << " \"" << value.ToText() << "\"";
  }
}

}  // namespace platform

namespace quorrel::test {

// Runs SQL on a database file through a connection of its own (made when missing): the
// "other connection" of the tests, and the way they build their databases.
inline void Sql(const std::filesystem::path& file, const std::string& sql) {
  platform::SqliteConnection connection(file, platform::SqliteConnection::Mode::Create);
  connection.Execute(sql);
}

// The first column of the first row of a query, as text ("NULL" for a null).
inline std::string SqlValue(const std::filesystem::path& file, const std::string& sql) {
  platform::SqliteConnection connection(file, platform::SqliteConnection::Mode::ReadWrite);
  platform::SqliteStatement statement(connection, sql);
  if (!statement.Step())
    return "<no row>";
  return statement.ColumnIsNull(0) ? "NULL" : statement.ColumnText(0);
}

// The number of the platform::Error that `action` raises, or 0 when it raises none.
inline int ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const platform::Error& error) {
    return error.Number();
  }
  return 0;
}

// Waits past the interval within which ValueAt may still show what it read before another
// connection's commit.
inline void WaitForValueRefresh() {
  std::this_thread::sleep_for(2 * platform::Recordset::kValueRefreshInterval);
}

// A database "Q:\data.db" with a table of three people, on a program directory with a
// configured engine:
//
//   People: ID counter, Name TEXT NOT NULL, Active YESNO, Born DATETIME, Score DOUBLE,
//           Visits INTEGER DEFAULT 7, Note TEXT
//   rows:   1 Ann, 2 Bob, 3 Cid
class PeopleTest : public ::testing::Test {
 public:
  void SetUp() override {
    Sql(Host(), R"sql(
      CREATE TABLE People (ID INTEGER PRIMARY KEY AUTOINCREMENT, Name TEXT NOT NULL,
                           Active YESNO, Born DATETIME, Score DOUBLE,
                           Visits INTEGER DEFAULT 7, Note TEXT);
      CREATE TABLE Empty (ID INTEGER PRIMARY KEY AUTOINCREMENT, Name TEXT);
      INSERT INTO People (Name, Active, Born, Score, Visits, Note) VALUES
        ('Ann', -1, '1990-05-17 08:30:00', 1.5, 3, NULL),
        ('Bob', 0, '1985-12-01 00:00:00', 2.25, 4, 'second'),
        ('Cid', -1, NULL, NULL, NULL, '');
    )sql");
    database_ = platform::DBEngine().Workspaces(0).OpenDatabase(Path());
  }

  std::string Path() const { return fixture_.Drive().Path("data.db"); }
  std::filesystem::path Host() const { return fixture_.Drive().HostPath("data.db"); }
  platform::Recordset Open(platform::RecordsetType type, const char* source = "People") {
    return database_.OpenRecordset(source, type);
  }

 protected:
  ControlDatabaseFixture fixture_;
  platform::Database database_;
};

}  // namespace quorrel::test
