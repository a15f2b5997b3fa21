#include "platform/engine/DatabaseRepair.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Error.h"
#include "platform/core/ErrorNumber.h"
#include "platform/engine/AdvanceCheck.h"
#include "platform/engine/DatabaseHeader.h"
#include "platform/engine/FileIdentity.h"
#include "platform/engine/MaintenanceLock.h"
#include "platform/engine/NewDatabaseFile.h"
#include "platform/engine/OpenFileHolders.h"
#include "platform/engine/RawFileReader.h"
#include "platform/engine/Salvage.h"
#include "platform/engine/SqliteConnection.h"
#include "platform/engine/SqliteError.h"
#include "platform/engine/SqliteStatement.h"
#include "platform/engine/TolerantSchema.h"
#include "platform/engine/page/PageRecovery.h"
#include "platform/engine/page/RecoveryDatabase.h"
#include "platform/files/ErrorFromErrno.h"
#include "platform/files/HostIo.h"

namespace platform {
namespace {

Error InUse(std::string_view name) {
  return Error(err::kOpenedExclusively, "The database '" + std::string(name) +
                                            "' is in use by another program; it was not "
                                            "repaired.");
}

bool IsBusy(int code) {
  return (code & 0xff) == SQLITE_BUSY || (code & 0xff) == SQLITE_LOCKED;
}

[[noreturn]] void ThrowLastError(const SqliteConnection& connection, std::string_view name) {
  const int code = sqlite3_extended_errcode(connection.Handle());
  if (IsBusy(code))
    throw InUse(name);
  ThrowSqliteError(code, connection.LastMessage());
}

SqliteConnection OpenForRepair(const std::filesystem::path& file, std::string_view name) {
  SqliteConnection connection(file, SqliteConnection::Mode::ReadWrite);
  // SQLite quietly opens a file it may not write read-only; a repair in place needs to write.
  if (sqlite3_db_readonly(connection.Handle(), "main") == 1) {
    throw Error(err::kReadOnly,
                "The database '" + std::string(name) + "' is read-only; it cannot be repaired.");
  }
  return connection;
}

// The first read of the file, in which SQLite rolls back a hot journal or replays a WAL. True
// when SQLite accepts the header; false when it refuses it (not a database, or a header that
// contradicts the file). Throws 3356 when another connection holds a lock that keeps it out.
bool HeaderAccepted(SqliteConnection& connection, std::string_view name) {
  const int code = connection.TryExecute("PRAGMA schema_version");
  if (code == SQLITE_OK)
    return true;
  if ((code & 0xff) == SQLITE_NOTADB || (code & 0xff) == SQLITE_CORRUPT)
    return false;
  // A read the disk failed is no verdict on the header.
  ThrowLastError(connection, name);
}

bool InWalMode(const SqliteConnection& connection) {
  SqliteStatement mode(connection, "PRAGMA journal_mode");
  return mode.Step() && mode.ColumnText(0) == "wal";
}

// The first column of the row that the pragma `sql` answers with, as text ("" for none).
// 3356 when another connection keeps it from running, the engine's error for any other
// failure.
std::string PragmaAnswer(const SqliteConnection& connection, const char* sql,
                         std::string_view name) {
  int code = SQLITE_OK;
  SqliteStatement statement = SqliteStatement::TryPrepare(connection, sql, code);
  if (code != SQLITE_OK)
    ThrowLastError(connection, name);
  code = statement.TryStep();
  if (code != SQLITE_ROW && code != SQLITE_DONE)
    ThrowLastError(connection, name);
  return code == SQLITE_ROW ? statement.ColumnText(0) : std::string();
}

// Moves every frame of the WAL into the file and leaves WAL mode for the maintenance, which
// removes -wal; then removes -shm. Either step answering busy means another connection is
// reading or writing: 3356.
void LeaveWalMode(const SqliteConnection& connection, std::string_view name) {
  // The checkpoint's first column is 1 when a reader or writer kept it from completing.
  if (PragmaAnswer(connection, "PRAGMA wal_checkpoint(TRUNCATE)", name) != "0")
    throw InUse(name);
  // SQLite answers with the mode it stayed in when another connection kept it from changing.
  if (PragmaAnswer(connection, "PRAGMA journal_mode=DELETE", name) != "delete")
    throw InUse(name);
  // With the WAL index in this process's memory, SQLite never opened -shm and leaves a stale
  // one in place; nobody else can be using it while the lock is held.
  std::filesystem::path shm = connection.File();
  shm += "-shm";
  if (const int error = host::Unlink(shm); error != 0 && error != ENOENT)
    throw ErrorFromErrno(error, name);
}

// Exclusive locking mode keeps the journal of a write open (that of a hot journal it rolled
// back, or of the header change that left WAL mode) and deletes it by the connection's file
// name only when the connection closes, when that name may be another file's. Back in normal
// mode, the next read ends the journal at once; it also lets go of the lock until it is taken
// again, and whatever a writer commits in between is in the file before the check and the
// compaction.
void EndKeptJournal(SqliteConnection& connection, std::string_view name) {
  std::filesystem::path journal = connection.File();
  journal += "-journal";
  struct stat status {};
  if (::stat(journal.c_str(), &status) != 0)
    return;
  connection.Execute("PRAGMA locking_mode=NORMAL");
  if (connection.TryExecute("PRAGMA schema_version") != SQLITE_OK)
    ThrowLastError(connection, name);
}

// Whether a problem that integrity_check lists is a page it could not read rather than a page it
// read and found malformed: SQLite words a failed page read as "unable to get the page.
// error code=N" (N the pager's result) or "failed to get page N". The check goes on after
// such a failure and lists it among the problems instead of failing itself.
bool IsFailedRead(std::string_view problem) {
  if (problem.find("failed to get page") != std::string_view::npos)
    return true;
  static constexpr std::string_view kCode = "error code=";
  const std::size_t at = problem.find(kCode);
  if (at == std::string_view::npos)
    return false;
  int code = 0;
  for (std::size_t i = at + kCode.size();
       i < problem.size() && problem[i] >= '0' && problem[i] <= '9' && code < 1000000; ++i) {
    code = code * 10 + (problem[i] - '0');
  }
  return IsIoFailure(code);
}

// integrity_check on the locked file: true only for its single "ok". quick_check would not
// do: it does not compare an index with its table, and a file whose index lacks rows or holds
// rows its table has not is damaged too (the compaction would copy that index as it is).
// Problems it lists, and an error from the check itself that is a sign of damage (IsDamage: a
// malformed page, a header that contradicts the file), are damage. A page the disk failed to
// read, listed or raised, and any other error (out of memory) end the repair: the file's
// contents are not known to be damaged, and a salvage would drop what could not be read.
bool PassesIntegrityCheck(const SqliteConnection& connection, std::string_view name) {
  int rc = SQLITE_OK;
  SqliteStatement check = SqliteStatement::TryPrepare(connection, "PRAGMA integrity_check", rc);
  if (rc != SQLITE_OK) {
    if (IsDamage(rc))
      return false;
    ThrowLastError(connection, name);
  }
  std::vector<std::string> problems;
  while ((rc = check.TryStep()) == SQLITE_ROW)
    problems.push_back(check.ColumnText(0));
  // A failed read listed before the check gave up counts whatever the check ended with:
  // SQLite can report the damage it then meets, or what the failed read made it see.
  for (const std::string& problem : problems) {
    if (IsFailedRead(problem)) {
      throw Error(err::kDeviceIO, "The database '" + std::string(name) + "' could not be read (" +
                                      problem + "); it was not repaired.");
    }
  }
  if (rc != SQLITE_DONE) {
    if (IsDamage(rc))
      return false;
    ThrowLastError(connection, name);
  }
  return problems.size() == 1 && problems.front() == "ok";
}

bool NothingReadable(const Salvage::Outcome& outcome) {
  return outcome.schemaEntries == 0 && outcome.unreadableRanges > 0;
}

RepairReport ReportOf(const Salvage::Outcome& outcome) {
  RepairReport report;
  report.rebuilt = true;
  report.rowsCopied = outcome.rowsCopied;
  report.unreadableRanges = outcome.unreadableRanges;
  report.rowsRefused = outcome.rowsRefused;
  report.tablesSkipped = outcome.tablesSkipped;
  report.indexesSkipped = outcome.indexesSkipped;
  report.viewsSkipped = outcome.viewsSkipped;
  report.triggersSkipped = outcome.triggersSkipped;
  return report;
}

// `recovered`, a path beside the host file, as the caller names it: `name` with its last
// component replaced.
std::string CallerName(std::string_view name, const std::filesystem::path& recovered) {
  const std::size_t slash = name.find_last_of("\\/");
  const std::string folder(slash == std::string_view::npos ? "" : name.substr(0, slash + 1));
  return folder + recovered.filename().string();
}

// After a walk that could not read everything: the rows it missed, recovered from the damaged
// file's pages (`pages`) into the salvaged file `fresh`, and those whose table cannot be told
// into the recovery database beside `file`. The connection to `fresh` is closed again before
// this returns, so that `fresh` can be finished.
void RecoverFromPages(const RawFileReader& pages, const NewDatabaseFile& fresh,
                      const std::filesystem::path& file, std::string_view name,
                      RepairReport& report) {
  SqliteConnection target(fresh.Path(), SqliteConnection::Mode::ReadWrite);
  const PageRecovery::Outcome outcome =
      PageRecovery::Run(pages, target, page::RecoveryDatabase::PathBeside(file));
  report.rowsFromPages = outcome.rowsPlaced;
  report.rowsKeptAside = outcome.rowsToRecoveryDb + outcome.rowsUnverified;
  report.pagesUnreadable = outcome.pagesUnreadable;
  report.tablesRestored = outcome.objectsRestored;
  if (!outcome.recoveryDbPath.empty())
    report.recoveryDatabase = CallerName(name, outcome.recoveryDbPath);
}

// A salvage that found no schema and could rebuild none: the file is left as it was, and the
// records its pages still hold are in the recovery database, which the error names.
Error NothingRecovered(std::string_view name, const RepairReport& report) {
  if (report.recoveryDatabase.empty())
    return NotADatabaseError(name);
  return Error(err::kUnrecognizedFormat,
               "Unrecognized database format: '" + std::string(name) +
                   "' has no readable schema; " + std::to_string(report.rowsKeptAside) +
                   " records found in its pages were kept in '" + report.recoveryDatabase + "'.");
}

// A file SQLite cannot open, met after the first stat found it: the disk or its permissions
// failed, not the file's existence, which the caller would take 3024 for.
Error CannotOpen(const Error& error, std::string_view name) {
  return Error(err::kEngineFailure, "The database '" + std::string(name) +
                                        "' could not be opened; it was not repaired. " +
                                        error.Description());
}

// Removes a journal, WAL or shared-memory file left beside the file that is about to be
// replaced: they belong to the old file, and SQLite would take them for the new one's.
void RemoveOldJournals(const std::filesystem::path& file, std::string_view name) {
  for (const char* suffix : {"-journal", "-wal", "-shm"}) {
    std::filesystem::path sibling = file;
    sibling += suffix;
    if (const int error = host::Unlink(sibling); error != 0 && error != ENOENT)
      throw ErrorFromErrno(error, name);
  }
}

// Puts the salvaged file `fresh` in the place of `file` (step 7 of the class comment) and
// returns the lock that holds it there.
std::unique_ptr<MaintenanceLock> Install(NewDatabaseFile fresh, const std::filesystem::path& file,
                                         const struct stat& old, bool wasWal,
                                         std::string_view name) {
  fresh.Finish(old.st_mode & 0777, old.st_uid, old.st_gid);
  const std::optional<FileIdentity> identity = FileIdentity::Of(fresh.Path());
  if (!identity)
    throw ErrorFromErrno(errno, name);
  auto lock = std::make_unique<MaintenanceLock>(
      SqliteConnection(fresh.Path(), SqliteConnection::Mode::ReadWrite), file, *identity, wasWal);
  // Locked before it gets the name, so that no other connection comes in between.
  lock->TakeExclusive(name);
  RemoveOldJournals(file, name);
  if (const int error = host::Rename(fresh.Path(), file))
    throw ErrorFromErrno(error, name);
  fresh.Keep();
  NewDatabaseFile::SyncDirectoryOf(file, name);
  return lock;
}

// Copies the whole of the file `reader` reads into `fd`, with `header` over its first bytes.
void CopyWithHeader(const RawFileReader& reader, int fd, const DatabaseHeader::Bytes& header,
                    std::string_view name) {
  const std::int64_t size = reader.Size();
  std::vector<unsigned char> buffer(1 << 20);
  for (std::int64_t offset = 0; offset < size;) {
    const std::size_t piece = static_cast<std::size_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(buffer.size()), size - offset));
    reader.Read(buffer.data(), piece, offset);
    if (offset == 0)
      std::copy(header.begin(), header.end(), buffer.begin());
    for (std::size_t done = 0; done < piece;) {
      // `done` is below `piece`, at most the buffer's 1 MiB, so it fits an off_t.
      const ssize_t written =
          ::pwrite(fd, buffer.data() + done, piece - done, offset + static_cast<off_t>(done));
      if (written < 0) {
        if (errno == EINTR)
          continue;
        throw ErrorFromErrno(errno, name);
      }
      done += static_cast<std::size_t>(written);
    }
    offset += static_cast<std::int64_t>(piece);
  }
}

// Step 6: the file's header is refused. Nothing can read or write it through SQLite as it is,
// so no lock is needed while it is salvaged from a copy with a rebuilt header.
std::unique_ptr<MaintenanceLock> SalvageFromPages(SqliteConnection original,
                                                  const std::filesystem::path& file,
                                                  const struct stat& status, std::string_view name,
                                                  RepairReport& report) {
  const RawFileReader reader(original);
  const std::optional<DatabaseHeader::Bytes> header = DatabaseHeader::Rebuild(reader);
  NewDatabaseFile fresh = NewDatabaseFile::CreateBeside(file, "salvage", name);
  if (!header) {
    // Page 1 is no b-tree page: the pages alone are left to read, schema and all.
    report = RepairReport{};
    report.rebuilt = true;
    report.unreadableRanges = 1;
    RecoverFromPages(reader, fresh, file, name, report);
    if (report.tablesRestored == 0)
      throw NothingRecovered(name, report);
    original.Close();
    return Install(std::move(fresh), file, status, false, name);
  }

  NewDatabaseFile scratch = NewDatabaseFile::CreateBeside(file, "scratch", name);
  CopyWithHeader(reader, scratch.Descriptor(), *header, name);
  scratch.Close();
  Salvage::Outcome outcome;
  {
    SqliteConnection source(scratch.Path(), SqliteConnection::Mode::ReadOnly);
    outcome = Salvage::Run(source, fresh.Path());
  }
  report = ReportOf(outcome);
  if (!report.Complete())
    RecoverFromPages(reader, fresh, file, name, report);
  if (NothingReadable(outcome) && report.tablesRestored == 0)
    throw NothingRecovered(name, report);
  original.Close();
  return Install(std::move(fresh), file, status, false, name);
}

}  // namespace

std::unique_ptr<MaintenanceLock> DatabaseRepair::Run(const std::filesystem::path& file,
                                                     std::string_view name, RepairReport& report,
                                                     const AdvanceCheck& ahead) {
  report = RepairReport{};
  struct stat status {};
  if (::stat(file.c_str(), &status) != 0) {
    if (errno == ENOENT || errno == ENOTDIR)
      throw FileNotFoundError(name);
    throw ErrorFromErrno(errno, name);
  }
  if (!S_ISREG(status.st_mode))
    throw FileNotFoundError(name);
  // SQLite would take an empty file for an empty database; nobody made it one.
  if (status.st_size == 0)
    throw NotADatabaseError(name);
  const FileIdentity identity{status.st_dev, status.st_ino};
  if (OpenFileHolders::OtherProcessHasOpen(file, identity))
    throw InUse(name);
  try {
    return RepairFound(file, name, status, identity, report, ahead);
  } catch (const Error& error) {
    if (error.Number() == err::kCouldNotFindFile)
      throw CannotOpen(error, name);
    throw;
  }
}

std::unique_ptr<MaintenanceLock> DatabaseRepair::RepairFound(
    const std::filesystem::path& file, std::string_view name, const struct stat& status,
    const FileIdentity& identity, RepairReport& report, const AdvanceCheck& ahead) {
  SqliteConnection connection = OpenForRepair(file, name);
  // In exclusive locking mode the first read keeps its lock, and a WAL file is opened only
  // with an exclusive lock on the database file (its index then lives in this process's
  // memory). A connection elsewhere that has the file open in WAL mode holds a shared lock on
  // it, so that open answers busy at once, before anything has been written: 3356 with the
  // file untouched. In rollback mode, a reader elsewhere keeps the lock below from being taken.
  connection.Execute("PRAGMA locking_mode=EXCLUSIVE");
  bool accepted = false;
  bool wal = false;
  {
    TolerantSchema tolerant(connection, TolerantSchema::Writes::Allowed);
    accepted = HeaderAccepted(connection, name);
    wal = accepted && InWalMode(connection);
  }
  if (!accepted)
    return SalvageFromPages(std::move(connection), file, status, name, report);

  auto lock = std::make_unique<MaintenanceLock>(std::move(connection), file, identity, wal);
  {
    // A truncated file's header names more pages than it has; tolerance lets the lock be
    // taken all the same (SQLite then writes the true page count into the header, the one
    // change a file refused later may show). The check below runs without it and sees the
    // damage.
    TolerantSchema tolerant(lock->Connection(), TolerantSchema::Writes::Allowed);
    if (wal)
      LeaveWalMode(lock->Connection(), name);
    EndKeptJournal(lock->Connection(), name);
    lock->TakeExclusive(name);
    // A writer that came in before the lock may have put the file back in WAL mode.
    if (InWalMode(lock->Connection()))
      throw InUse(name);
  }
  if (ahead.StillPasses(file, lock->Connection()) || PassesIntegrityCheck(lock->Connection(), name))
    return lock;

  NewDatabaseFile fresh = NewDatabaseFile::CreateBeside(file, "salvage", name);
  const Salvage::Outcome outcome = Salvage::Run(lock->Connection(), fresh.Path());
  RepairReport rebuilt = ReportOf(outcome);
  if (!rebuilt.Complete())
    RecoverFromPages(RawFileReader(lock->Connection()), fresh, file, name, rebuilt);
  if (NothingReadable(outcome) && rebuilt.tablesRestored == 0)
    throw NothingRecovered(name, rebuilt);
  auto replacement = Install(std::move(fresh), file, status, lock->WasWal(), name);
  lock->Abandon();
  report = rebuilt;
  return replacement;
}

}  // namespace platform
