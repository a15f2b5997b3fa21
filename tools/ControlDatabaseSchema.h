#pragma once

#include <filesystem>
#include <string>

namespace quorrel {

// Creates the control database at a host path that does not exist yet: the list of files
// (tblFiles), the log (tblLog) and the log query (qryLogResults). 3204 when a file of that
// name exists: an existing control database is never touched.
//
//   tblFiles: FileID counter key; DataFileName, FileDescription, Version texts (Null or
//             empty allowed); Include Yes/No.
//   tblLog:   FileName, Action, Outcome texts; LogDateTime, set by the database to the local
//             date and time, to the second, when a row is added.
//   qryLogResults: LogDateTime, FileName, Action, Outcome, in the order the rows were
//             written.
void CreateControlDatabase(const std::filesystem::path& file);

// Adds a row to tblFiles of the control database at `file`.
void AddListedFile(const std::filesystem::path& file, const std::string& dataFileName,
                   const std::string& description, const std::string& version, bool include);

}  // namespace quorrel
