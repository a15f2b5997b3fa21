#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class Error;
}

namespace quorrel {

// A row of tblFiles as an unattended run reports it.
struct ListedFile {
  int ordinal = 0;   // from 1, in the order the run walks the list
  std::string name;  // DataFileName; empty when it is Null
  bool nameIsNull = false;
  // The run's include test: only a definite No skips the row.
  bool included = true;
};

// The listed files, read once from the control database (a drive path) through the engine,
// in the order of the run's cursor (the table's key order). The connection is released before
// this returns. Throws platform::Error when the list cannot be read.
std::vector<ListedFile> ReadListedFiles(const std::string& controlDatabase);

// Tells on stderr that the control database could not be read, with `error`'s description
// and number: what both the run and the check say before they exit as unable to start.
void ReportUnreadableControlDatabase(const platform::Error& error);

// The size in bytes of the database at a drive path with its "-wal" and "-journal" siblings,
// by stat (nothing is opened); nullopt when there is no file of that name (or the name cannot
// be resolved).
std::optional<std::int64_t> SizeWithJournals(const std::string& drivePath);

}  // namespace quorrel
