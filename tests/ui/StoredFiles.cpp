#include "tests/ui/StoredFiles.h"

#include <sqlite3.h>

#include <memory>
#include <stdexcept>

#include "tests/support/ControlDatabaseFixture.h"

namespace quorrel::test {

namespace {

struct Closer {
  void operator()(sqlite3* connection) const { sqlite3_close(connection); }
};
using Connection = std::unique_ptr<sqlite3, Closer>;

Connection Open(const ControlDatabaseFixture& fixture) {
  sqlite3* connection = nullptr;
  const auto file = fixture.HostProgramDirectory() / "Files.mdb";
  const int result = sqlite3_open_v2(file.c_str(), &connection, SQLITE_OPEN_READWRITE, nullptr);
  Connection owned(connection);
  if (result != SQLITE_OK)
    throw std::runtime_error("cannot open the control database");
  sqlite3_busy_timeout(connection, 2000);
  return owned;
}

std::optional<std::string> TextColumn(sqlite3_stmt* statement, int column) {
  if (sqlite3_column_type(statement, column) == SQLITE_NULL)
    return std::nullopt;
  return reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
}

void BindText(sqlite3_stmt* statement, int index, const std::optional<std::string>& text) {
  if (text) {
    sqlite3_bind_text(statement, index, text->c_str(), -1, SQLITE_TRANSIENT);
  } else {
    sqlite3_bind_null(statement, index);
  }
}

}  // namespace

void PrintTo(const StoredFile& file, std::ostream* out) {
  const auto text = [](const std::optional<std::string>& value) {
    return value ? '"' + *value + '"' : std::string("Null");
  };
  *out << "{" << text(file.dataFileName) << ", " << text(file.version) << ", "
       << text(file.description) << ", "
       << (file.include ? std::to_string(*file.include) : std::string("Null")) << "}";
}

std::vector<StoredFile> StoredFiles(const ControlDatabaseFixture& fixture) {
  Connection connection = Open(fixture);
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(connection.get(),
                         "SELECT DataFileName, Version, FileDescription, Include FROM tblFiles "
                         "ORDER BY FileID",
                         -1, &statement, nullptr) != SQLITE_OK) {
    throw std::runtime_error(sqlite3_errmsg(connection.get()));
  }
  std::vector<StoredFile> files;
  while (sqlite3_step(statement) == SQLITE_ROW) {
    StoredFile file{TextColumn(statement, 0), TextColumn(statement, 1), TextColumn(statement, 2),
                    std::nullopt};
    if (sqlite3_column_type(statement, 3) != SQLITE_NULL)
      file.include = sqlite3_column_int(statement, 3);
    files.push_back(std::move(file));
  }
  sqlite3_finalize(statement);
  return files;
}

long long InsertFile(const ControlDatabaseFixture& fixture, const StoredFile& file) {
  Connection connection = Open(fixture);
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(connection.get(),
                         "INSERT INTO tblFiles (DataFileName, Version, FileDescription, Include) "
                         "VALUES (?1, ?2, ?3, ?4)",
                         -1, &statement, nullptr) != SQLITE_OK) {
    throw std::runtime_error(sqlite3_errmsg(connection.get()));
  }
  BindText(statement, 1, file.dataFileName);
  BindText(statement, 2, file.version);
  BindText(statement, 3, file.description);
  if (file.include) {
    sqlite3_bind_int(statement, 4, *file.include);
  } else {
    sqlite3_bind_null(statement, 4);
  }
  const int result = sqlite3_step(statement);
  sqlite3_finalize(statement);
  if (result != SQLITE_DONE)
    throw std::runtime_error(sqlite3_errmsg(connection.get()));
  return sqlite3_last_insert_rowid(connection.get());
}

std::vector<std::string> LogFileNames(const ControlDatabaseFixture& fixture) {
  Connection connection = Open(fixture);
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(connection.get(), "SELECT FileName FROM tblLog ORDER BY rowid", -1,
                         &statement, nullptr) != SQLITE_OK) {
    throw std::runtime_error(sqlite3_errmsg(connection.get()));
  }
  std::vector<std::string> names;
  while (sqlite3_step(statement) == SQLITE_ROW)
    names.push_back(TextColumn(statement, 0).value_or("<Null>"));
  sqlite3_finalize(statement);
  return names;
}

void ExecuteSql(const ControlDatabaseFixture& fixture, const std::string& sql) {
  Connection connection = Open(fixture);
  char* message = nullptr;
  const int result = sqlite3_exec(connection.get(), sql.c_str(), nullptr, nullptr, &message);
  const std::string text = message != nullptr ? message : "";
  sqlite3_free(message);
  if (result != SQLITE_OK)
    throw std::runtime_error(sql + ": " + text);
}

}  // namespace quorrel::test
