#include "platform/engine/Compaction.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <exception>
#include <string>
#include <system_error>
#include <thread>

#include "platform/core/Error.h"
#include "platform/core/ErrorNumber.h"
#include "platform/engine/MaintenanceLock.h"
#include "platform/engine/MemoryDatabase.h"
#include "platform/engine/NewDatabaseFile.h"
#include "platform/engine/SqliteConnection.h"
#include "platform/engine/SqliteError.h"
#include "platform/engine/SqliteStatement.h"
#include "platform/engine/SqliteUri.h"
#include "platform/files/BackgroundWriteback.h"
#include "platform/files/ErrorFromErrno.h"

namespace platform {
namespace {

Error CopyFailed(std::string_view name, std::string_view what) {
  return Error(err::kEngineFailure,
               "The compacted copy '" + std::string(name) + "' " + std::string(what) + ".");
}

struct Settings {
  std::int64_t pageSize = 0;
  std::int64_t userVersion = 0;
  std::int64_t applicationId = 0;

  friend bool operator==(const Settings&, const Settings&) = default;
};

std::int64_t PragmaValue(const SqliteConnection& connection, const char* pragma) {
  SqliteStatement statement(connection, std::string("PRAGMA ") + pragma);
  return statement.Step() ? statement.ColumnInt64(0) : 0;
}

Settings SettingsOf(const SqliteConnection& connection) {
  return {PragmaValue(connection, "page_size"), PragmaValue(connection, "user_version"),
          PragmaValue(connection, "application_id")};
}

// Whether `file` (whose status is `status`) and its WAL together hold at most `largest` bytes.
bool FitsInMemory(const std::filesystem::path& file, const struct stat& status,
                  std::int64_t largest) {
  std::filesystem::path wal = file;
  wal += "-wal";
  struct stat walStatus {};
  const std::int64_t walBytes = ::stat(wal.c_str(), &walStatus) == 0 ? walStatus.st_size : 0;
  return static_cast<std::int64_t>(status.st_size) + walBytes <= largest;
}

struct stat StatusOf(const std::filesystem::path& file, std::string_view name) {
  struct stat status {};
  if (::stat(file.c_str(), &status) != 0) {
    if (errno == ENOENT || errno == ENOTDIR)
      throw FileNotFoundError(name);
    throw ErrorFromErrno(errno, name);
  }
  return status;
}

// Sets the synchronous level of the main schema of a connection to OFF for the life of the
// object and then puts back the level it found, however the work in between ends.
//
// VACUUM INTO syncs its destination as the source's level says (FULL by default), and at that
// level SQLite's syncs of a large copy cost more than one fsync of the whole file afterwards;
// the compaction makes that fsync itself. The source's own durability is not touched: during
// VACUUM INTO the source connection only reads the source.
//
// The level is put back by a statement that reads the schema again (every VACUUM drops the
// connection's copy of it). Should that read fail, on a disk that fails reads of the source
// just then, the level stays OFF; that loses nothing, since the connection writes nothing
// more after a compaction: FromFile closes it, and a maintenance lock's connection only keeps
// its lock.
class SynchronousOff {
 public:
  explicit SynchronousOff(SqliteConnection& connection)
      : connection_(connection), level_(PragmaValue(connection, "main.synchronous")) {
    connection_.Execute("PRAGMA main.synchronous=OFF");
  }
  ~SynchronousOff() { connection_.TryExecute("PRAGMA main.synchronous=" + std::to_string(level_)); }
  SynchronousOff(const SynchronousOff&) = delete;
  SynchronousOff& operator=(const SynchronousOff&) = delete;

 private:
  SqliteConnection& connection_;
  std::int64_t level_;
};

// Runs `background` on a thread of its own while `foreground` runs on this thread, and
// returns once both have ended: the thread is joined whatever either of them does. Then
// rethrows what `background` threw, else what `foreground` threw, so that the error raised
// does not depend on which of the two ended first. Where no thread can be started, the two run
// one after the other on this thread, with the same precedence.
template <typename Background, typename Foreground>
void RunSideBySide(Background&& background, Foreground&& foreground) {
  std::exception_ptr backgroundFailure;
  auto runBackground = [&background, &backgroundFailure]() noexcept {
    try {
      background();
    } catch (...) {
      backgroundFailure = std::current_exception();
    }
  };
  std::exception_ptr foregroundFailure;
  {
    std::jthread thread;
    try {
      thread = std::jthread(runBackground);
    } catch (const std::system_error&) {
      runBackground();
    }
    try {
      foreground();
    } catch (...) {
      foregroundFailure = std::current_exception();
    }
  }
  if (backgroundFailure)
    std::rethrow_exception(backgroundFailure);
  if (foregroundFailure)
    std::rethrow_exception(foregroundFailure);
}

// The check of a finished copy, on its open connection: quick_check, then the settings.
void Check(const SqliteConnection& copy, const Settings& expected,
           std::string_view destinationName) {
  {
    SqliteStatement check(copy, "PRAGMA quick_check");
    if (!check.Step() || check.ColumnText(0) != "ok" || check.Step()) {
      throw CopyFailed(destinationName, "failed its check");
    }
  }
  if (!(SettingsOf(copy) == expected)) {
    throw CopyFailed(destinationName, "lost the page size, user version or application id");
  }
}

// The target is a bound parameter, so that no name reaches SQL.
void VacuumInto(SqliteConnection& source, const std::string& target) {
  SqliteStatement vacuum(source, "VACUUM INTO ?1");
  vacuum.BindText(1, target);
  vacuum.Step();
}

void Compact(SqliteConnection& source, bool wal, const struct stat& sourceStatus, bool inMemory,
             const std::filesystem::path& destination, std::string_view destinationName) {
  const Settings expected = SettingsOf(source);
  NewDatabaseFile out = NewDatabaseFile::Create(destination, destinationName);
  if (inMemory && source.AcceptsUris()) {
    // memdb does not sync, so the source's synchronous level does not matter here.
    const MemoryDatabase image;
    VacuumInto(source, image.Uri());
    image.WriteTo(out.Descriptor(), destination, destinationName);
  } else {
    // A connection that accepts URIs would take a path beginning with "file:" for one.
    const SynchronousOff unsynced(source);
    const host::BackgroundWriteback writeback(out.Descriptor());
    VacuumInto(source, source.AcceptsUris() ? SqliteUri(destination) : destination.string());
  }
  SqliteConnection copy(destination, SqliteConnection::Mode::ReadWrite);
  if (wal) {
    // The switch rewrites the copy's header through a rollback journal, committed when the
    // statement ends with its block. At synchronous OFF it makes no sync of its own (at FULL
    // it would sync all of the copy, unsynced until now, on this thread, before the check
    // could start); the fsync below begins after that commit, so it covers the header with
    // the rest, and the directory sync after it covers the journal's removal.
    copy.Execute("PRAGMA synchronous=OFF");
    {
      SqliteStatement mode(copy, "PRAGMA journal_mode=WAL");
      if (!mode.Step() || mode.ColumnText(0) != "wal") {
        throw CopyFailed(destinationName, "could not be put in WAL mode");
      }
    }
    // The first read in WAL mode makes the -wal and -shm, which SQLite gives the mode and
    // owner that the copy has at that moment: here, before the sync below changes them.
    copy.Execute("PRAGMA schema_version");
  }
  // From here on the copy's connection only reads, so every byte the copy is to hold has been
  // written: the fsync may run beside the check. The sync's failure is raised before the
  // check's: a disk that did not take the copy may also be why the check failed, and its
  // number says what the user can do about it.
  RunSideBySide(
      [&] { out.Sync(sourceStatus.st_mode & 0777, sourceStatus.st_uid, sourceStatus.st_gid); },
      [&] { Check(copy, expected, destinationName); });
  // Closed as the last connection, a WAL-mode copy has no -wal or -shm left (the checkpoint
  // finds no frames: nothing was written in WAL mode). Only then is the descriptor closed:
  // closed while the connection was open, it would have dropped the connection's POSIX locks.
  copy.Close();
  out.Close();
  NewDatabaseFile::SyncDirectoryOf(destination, destinationName);
  out.Keep();
}

}  // namespace

void Compaction::FromLock(MaintenanceLock& lock, const std::filesystem::path& source,
                          std::string_view sourceName, const std::filesystem::path& destination,
                          std::string_view destinationName, std::int64_t largestInMemory) {
  const struct stat status = StatusOf(source, sourceName);
  Compact(lock.Connection(), lock.WasWal(), status, FitsInMemory(source, status, largestInMemory),
          destination, destinationName);
}

void Compaction::FromFile(const std::filesystem::path& source, std::string_view sourceName,
                          const std::filesystem::path& destination,
                          std::string_view destinationName, std::int64_t largestInMemory) {
  const struct stat status = StatusOf(source, sourceName);
  if (!S_ISREG(status.st_mode))
    throw FileNotFoundError(sourceName);
  if (status.st_size == 0)
    throw NotADatabaseError(sourceName);
  SqliteConnection connection(source, SqliteConnection::Mode::ReadWrite);
  // The first read recovers what SQLite recovers (hot journal, WAL) and finds the mode.
  connection.Execute("PRAGMA schema_version");
  bool wal = false;
  {
    SqliteStatement mode(connection, "PRAGMA journal_mode");
    wal = mode.Step() && mode.ColumnText(0) == "wal";
  }
  Compact(connection, wal, status, FitsInMemory(source, status, largestInMemory), destination,
          destinationName);
}

}  // namespace platform
