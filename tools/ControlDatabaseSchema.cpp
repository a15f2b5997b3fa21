#include "tools/ControlDatabaseSchema.h"

#include <string>

#include "platform/engine/SqliteConnection.h"
#include "platform/engine/SqliteStatement.h"
#include "tools/NewFile.h"

namespace quorrel {

void CreateControlDatabase(const std::filesystem::path& file) {
  platform::SqliteConnection connection = CreateDatabaseFile(file);
  // Write-ahead logging, kept by the file: a log row is durable after one sync of the log
  // (synchronous FULL, SQLite's default) instead of the rollback journal's four, and readers
  // never keep the writer waiting. Any SQLite from 3.7 on reads the file; once the last
  // connection closes, the log is folded back into the file and removed.
  connection.Execute("PRAGMA journal_mode=WAL");
  // One transaction: a control database either has its whole schema or nothing.
  // The log keeps its rows in rowid order, which is the order they were written in: a new
  // rowid is always above every rowid in the table.
  connection.Execute(R"sql(
    BEGIN;
    CREATE TABLE tblFiles (
      FileID INTEGER PRIMARY KEY AUTOINCREMENT,
      DataFileName TEXT,
      FileDescription TEXT,
      Version TEXT,
      Include YESNO
    );
    CREATE TABLE tblLog (
      FileName TEXT,
      Action TEXT,
      Outcome TEXT,
      LogDateTime DATETIME DEFAULT (strftime('%Y-%m-%d %H:%M:%S', 'now', 'localtime'))
    );
    CREATE VIEW qryLogResults AS
      SELECT LogDateTime, FileName, Action, Outcome FROM tblLog ORDER BY rowid;
    COMMIT;
  )sql");
}

void AddListedFile(const std::filesystem::path& file, const std::string& dataFileName,
                   const std::string& description, const std::string& version, bool include) {
  platform::SqliteConnection connection(file, platform::SqliteConnection::Mode::ReadWrite);
  platform::SqliteStatement insert(
      connection,
      "INSERT INTO tblFiles (DataFileName, FileDescription, Version, Include) "
      "VALUES (?1, ?2, ?3, ?4)");
  insert.BindText(1, dataFileName);
  insert.BindText(2, description);
  insert.BindText(3, version);
  insert.BindInt64(4, include ? -1 : 0);
  insert.Step();
}

}  // namespace quorrel
