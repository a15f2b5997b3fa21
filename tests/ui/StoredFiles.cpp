/*
 * Lets tests read and change the control database's tables directly with SQL. The four functions
 * that take the fixture open a connection for the one call and close it on return, so no state is
 * carried between calls and a read sees what other connections have committed by then. Null and
 * empty text stay distinct in both directions, through the optional fields and through the printed
 * form.
 */
#include "tests/ui/StoredFiles.h"

#include <sqlite3.h>

#include "platform/engine/SqliteConnection.h"
#include "platform/engine/SqliteStatement.h"
#include "tests/support/ControlDatabaseFixture.h"

namespace quorrel::test {

namespace {

using platform::SqliteConnection;
using platform::SqliteStatement;

SqliteConnection Open(const ControlDatabaseFixture& fixture) {
  return SqliteConnection(fixture.HostProgramDirectory() / "Files.mdb",
                          SqliteConnection::Mode::ReadWrite);
}

// Asks about Null first, so that a Null column comes back as nullopt and an empty text as an empty
// string.
std::optional<std::string> TextColumn(const SqliteStatement& statement, int column) {
  if (statement.ColumnIsNull(column))
    return std::nullopt;
  return statement.ColumnText(column);
}

void BindText(SqliteStatement& statement, int index, const std::optional<std::string>& text) {
  if (text) {
    statement.BindText(index, *text);
  } else {
    statement.BindNull(index);
  }
}

}  // namespace

// Quotes texts but not Null, so the text "Null" and a Null column print differently, as in
// {"a.txt", Null, "", -1}.
void PrintTo(const StoredFile& file, std::ostream* out) {
  const auto text = [](const std::optional<std::string>& value) {
    return value ? '"' + *value + '"' : std::string("Null");
  };
  *out << "{" << text(file.dataFileName) << ", " << text(file.version) << ", "
       << text(file.description) << ", "
       << (file.include ? std::to_string(*file.include) : std::string("Null")) << "}";
}

std::vector<StoredFile> StoredFiles(const ControlDatabaseFixture& fixture) {
  const SqliteConnection connection = Open(fixture);
  SqliteStatement select(connection,
                         "SELECT DataFileName, Version, FileDescription, Include FROM tblFiles "
                         "ORDER BY FileID");
  std::vector<StoredFile> files;
  while (select.Step()) {
    StoredFile file{TextColumn(select, 0), TextColumn(select, 1), TextColumn(select, 2),
                    std::nullopt};
    // Kept as the stored number rather than a truth value: AddListedFile() writes -1 for true.
    if (!select.ColumnIsNull(3))
      file.include = static_cast<int>(select.ColumnInt64(3));
    files.push_back(std::move(file));
  }
  return files;
}

long long InsertFile(const ControlDatabaseFixture& fixture, const StoredFile& file) {
  const SqliteConnection connection = Open(fixture);
  SqliteStatement insert(connection,
                         "INSERT INTO tblFiles (DataFileName, Version, FileDescription, Include) "
                         "VALUES (?1, ?2, ?3, ?4)");
  BindText(insert, 1, file.dataFileName);
  BindText(insert, 2, file.version);
  BindText(insert, 3, file.description);
  if (file.include) {
    insert.BindInt64(4, *file.include);
  } else {
    insert.BindNull(4);
  }
  insert.Step();
  // SQLite tracks this per connection, so it must be asked of the one that ran the insert. FileID
  // is an INTEGER PRIMARY KEY and therefore the rowid itself.
  return sqlite3_last_insert_rowid(connection.Handle());
}

std::vector<std::string> LogFileNames(const ControlDatabaseFixture& fixture) {
  const SqliteConnection connection = Open(fixture);
  SqliteStatement select(connection, "SELECT FileName FROM tblLog ORDER BY rowid");
  std::vector<std::string> names;
  while (select.Step())
    names.push_back(TextColumn(select, 0).value_or("<Null>"));
  return names;
}

void ExecuteSql(const ControlDatabaseFixture& fixture, const std::string& sql) {
  Open(fixture).Execute(sql);
}

}  // namespace quorrel::test
