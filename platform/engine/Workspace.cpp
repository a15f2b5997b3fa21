#include "platform/engine/Workspace.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/core/Error.h"
#include "platform/core/ErrorNumber.h"
#include "platform/engine/DatabaseEngine.h"
#include "platform/engine/SqliteConnection.h"
#include "platform/engine/SqliteStatement.h"
#include "platform/engine/WorkgroupFile.h"
#include "platform/files/FileServices.h"
#include "platform/files/Settings.h"

namespace platform {
namespace {

[[noreturn]] void ThrowMissing(std::string_view path) {
  throw Error(err::kCouldNotFindFile, "Couldn't find file '" + std::string(path) + "'.");
}

[[noreturn]] void ThrowNoDatabase(std::string_view path, const std::string& detail) {
  std::string description =
      "Unrecognized database format '" + std::string(path) + "': it is no database";
  if (!detail.empty())
    description += " (" + detail + ")";
  throw Error(err::kUnrecognizedFormat, description + ".");
}

// The log-on's failures name what the user can act on: the workgroup file by its drive path,
// and where the password comes from. The password itself is never part of a description.
[[noreturn]] void ThrowWorkgroupMissing(const std::string& systemDB) {
  throw Error(err::kWorkgroupFileMissing,
              "Can't start the database engine: the workgroup information file '" + systemDB +
                  "' is missing. quorrel-setup creates it in the program directory.");
}

[[noreturn]] void ThrowInvalidAccount(const std::string& user) {
  throw Error(err::kInvalidAccount,
              "Not a valid account name or password. The user '" + user +
                  "' logs on with the password set by DefaultPassword in the [Engine] section "
                  "of " +
                  Settings::kFileName +
                  " in the program directory, or by the environment "
                  "variable " +
                  Settings::kPasswordVariable +
                  " where it is set; it must be the one in the workgroup information file, and "
                  "quorrel-setup --password changes both.");
}

bool SiblingExists(const std::filesystem::path& file, const char* suffix) {
  struct stat info {};
  return ::stat((file.string() + suffix).c_str(), &info) == 0;
}

}  // namespace

void Workspace::LogOn() {
  if (loggedOn_)
    return;
  const std::string& systemDB = engine_.SystemDB();
  if (systemDB.empty()) {
    throw Error(err::kWorkgroupFileMissing,
                "Can't start the database engine: no workgroup information file is set.");
  }
  std::filesystem::path host;
  try {
    host = Files().HostPath(systemDB);
  } catch (const Error& error) {
    throw Error(err::kWorkgroupFileMissing,
                "Can't start the database engine: the workgroup information file '" + systemDB +
                    "' can't be found (" + error.Description() + ").");
  }
  struct stat info {};
  if (::stat(host.c_str(), &info) != 0 && errno == ENOENT)
    ThrowWorkgroupMissing(systemDB);
  // The workgroup file's own refusals name the host file; the user knows it by its drive path.
  std::optional<WorkgroupFile> workgroup;
  try {
    workgroup.emplace(WorkgroupFile::Open(host));
  } catch (const Error& error) {
    std::string description = error.Description();
    const std::string hostName = host.string();
    if (const auto at = description.find(hostName); at != std::string::npos)
      description.replace(at, hostName.size(), systemDB);
    throw Error(error.Number(), description);
  }
  if (!workgroup->Verify(engine_.DefaultUser(), engine_.DefaultPassword()))
    ThrowInvalidAccount(engine_.DefaultUser());
  loggedOn_ = true;
}

std::filesystem::path Workspace::CheckedHostFile(std::string_view path, FileStamp& stamp) {
  LogOn();
  std::filesystem::path host = Files().HostPath(path);
  // Existence and length by stat: nothing here opens the file beside the connection,
  // since closing any descriptor of a file drops this process's locks on it.
  struct stat info {};
  if (::stat(host.c_str(), &info) != 0 || S_ISDIR(info.st_mode))
    ThrowMissing(path);
  // SQLite would take an empty file for an empty database and make it one at the first
  // write; an empty file with no journal beside it is no database of anyone's.
  if (info.st_size == 0 && !SiblingExists(host, "-journal") && !SiblingExists(host, "-wal")) {
    ThrowNoDatabase(path, "the file is empty");
  }
  stamp = FileStamp::Of(info);
  return host;
}

std::shared_ptr<SqliteConnection> Workspace::Connect(const std::filesystem::path& host,
                                                     std::string_view path) {
  auto connection = std::make_shared<SqliteConnection>(host, SqliteConnection::Mode::ReadWrite);
  // The first read checks the header and rolls back an interrupted transaction; a file that
  // is no database fails here, not at the first use of a cursor.
  try {
    SqliteStatement probe(*connection, "SELECT count(*) FROM sqlite_schema");
    probe.Step();
  } catch (const Error& error) {
    if (error.Number() == err::kUnrecognizedFormat)
      ThrowNoDatabase(path, error.Description());
    throw;
  }
  return connection;
}

Database Workspace::OpenDatabase(std::string_view path) {
  FileStamp stamp;
  const std::filesystem::path host = CheckedHostFile(path, stamp);
  return Database(Connect(host, path), std::string(path));
}

Workspace::~Workspace() {
  ReleaseKeptDatabase();
}

Database Workspace::OpenKeptDatabase(std::string_view path) {
  FileStamp stamp;
  std::filesystem::path host;
  try {
    host = CheckedHostFile(path, stamp);
  } catch (const Error&) {
    ReleaseKeptDatabase();
    throw;
  }
  // The kept connection's descriptor keeps its file's inode alive, so a file made anew under
  // the name never has the kept one's device and inode; the size and the two times tell of a
  // change made in place by anyone but a WAL commit, which leaves the database file as it is
  // (and which SQLite itself notices through the WAL index at the next transaction). The
  // connection's own checkpoints change the file as well, and cost a reopening.
  if (kept_ && kept_->host == host) {
    if (kept_->stamp == stamp)
      return Database(kept_->connection, std::string(path));
    ForgetKept(false);
  }
  ReleaseKeptDatabase();
  auto connection = Connect(host, path);
  kept_ = KeptConnection{host, stamp, connection};
  return Database(std::move(connection), std::string(path));
}

void Workspace::ReleaseKeptDatabase() noexcept {
  if (!kept_)
    return;
  struct stat info {};
  const bool unchanged =
      ::stat(kept_->host.c_str(), &info) == 0 && kept_->stamp == FileStamp::Of(info);
  ForgetKept(unchanged);
}

void Workspace::ForgetKept(bool fileUnchanged) noexcept {
  if (!kept_)
    return;
  // Closing without a checkpoint also leaves the log and its index in place: SQLite removes
  // them only after a checkpoint on close.
  if (!fileUnchanged && kept_->connection && kept_->connection->Handle())
    sqlite3_db_config(kept_->connection->Handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  kept_.reset();
}

}  // namespace platform
