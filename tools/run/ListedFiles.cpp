/*
 * Reads the list of database files out of the control database and measures files on disk.
 * ReadListedFiles walks a snapshot of the table and copies each row into plain values, so its
 * result does not depend on the recordset. SizeWithJournals asks the host file system alone, and
 * ReportUnreadableControlDatabase words the failure for a caller that catches what the reading
 * throws.
 */
#include "tools/run/ListedFiles.h"

#include <sys/stat.h>

#include <QCoreApplication>
#include <iostream>

#include "data/ControlDatabase.h"
#include "platform/core/Error.h"
#include "platform/engine/DatabaseEngine.h"
#include "platform/engine/Recordset.h"
#include "platform/files/FileServices.h"
#include "tools/run/FillIn.h"

namespace quorrel {

std::vector<ListedFile> ReadListedFiles(const std::string& controlDatabase) {
  std::vector<ListedFile> files;
  platform::Recordset rows =
      platform::DBEngine()
          .Workspaces(0)
          .OpenDatabase(controlDatabase)
          .OpenRecordset(control::kFilesTable, platform::RecordsetType::Snapshot);
  for (int ordinal = 1; !rows.Eof(); ++ordinal, rows.MoveNext()) {
    ListedFile file;
    // Every row takes an ordinal, excluded ones too, so a file's ordinal less one is its index in
    // the result.
    file.ordinal = ordinal;
    const platform::Variant name = rows.Field("DataFileName");
    file.nameIsNull = name.IsNull();
    if (!file.nameIsNull)
      file.name = name.ToText();
    // As the run tests it: the text form against "True", Null making no difference.
    const platform::Variant include = rows.Field("Include");
    file.included = include.IsNull() || include.ToText() == "True";
    files.push_back(std::move(file));
  }
  rows.Close();
  return files;
}

std::optional<std::int64_t> SizeWithJournals(const std::string& drivePath) {
  std::filesystem::path host;
  try {
    host = platform::Files().HostPath(drivePath);
  } catch (const platform::Error&) {
    return std::nullopt;
  }
  struct stat status {};
  if (::stat(host.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
    return std::nullopt;
  std::int64_t size = status.st_size;
  // A missing sibling adds nothing: 4096 bytes with a 1000-byte "-wal" and no "-journal" give
  // 5096.
  for (const char* suffix : {"-wal", "-journal"}) {
    if (::stat((host.string() + suffix).c_str(), &status) == 0)
      size += status.st_size;
  }
  return size;
}

void ReportUnreadableControlDatabase(const platform::Error& error) {
  std::cerr << FillIn(
      QCoreApplication::translate(
          "quorrel-run", "quorrel-run: the control database cannot be read: %1 (error %2)\n"),
      {error.Description(), std::to_string(error.Number())});
}

}  // namespace quorrel
