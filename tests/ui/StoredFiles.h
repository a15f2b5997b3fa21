#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace quorrel::test {

class ControlDatabaseFixture;

// A row of tblFiles as stored, read past the engine; nullopt is a Null column.
struct StoredFile {
  std::optional<std::string> dataFileName;
  std::optional<std::string> version;
  std::optional<std::string> description;
  std::optional<int> include;

  bool operator==(const StoredFile&) const = default;
};
void PrintTo(const StoredFile& file, std::ostream* out);

// Every row of tblFiles in key order, through a connection of its own.
std::vector<StoredFile> StoredFiles(const ControlDatabaseFixture& fixture);
// Adds a row (Nulls where the fields are nullopt); returns its key.
long long InsertFile(const ControlDatabaseFixture& fixture, const StoredFile& file);
// The FileName of every row of tblLog in the order written, through a connection of its own.
std::vector<std::string> LogFileNames(const ControlDatabaseFixture& fixture);
// Runs SQL on the control database through a connection of its own (to change it behind the
// program's back, or to make it refuse changes).
void ExecuteSql(const ControlDatabaseFixture& fixture, const std::string& sql);

}  // namespace quorrel::test
