#include "platform/engine/WorkgroupFile.h"

#include <sodium.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "platform/core/Error.h"
#include "platform/core/ErrorNumber.h"
#include "platform/engine/SqliteStatement.h"

namespace platform {
namespace {

// The file's own mark, so that another SQLite file is never taken for a workgroup file.
constexpr int kApplicationId = 0x51574746;  // "QWGF"

void StartSodium() {
  static const int result = sodium_init();  // thread-safe, once per process
  if (result < 0)
    throw Error(err::kEngineFailure, "The password library could not start.");
}

// A hash in libsodium's string form, zero-terminated in the buffer the library expects, and
// wiped when it goes.
class HashBuffer {
 public:
  HashBuffer() { std::memset(text_, 0, sizeof text_); }
  ~HashBuffer() { sodium_memzero(text_, sizeof text_); }
  HashBuffer(const HashBuffer&) = delete;
  HashBuffer& operator=(const HashBuffer&) = delete;

  char* Data() { return text_; }
  const char* Data() const { return text_; }
  // Copies a stored hash in; false when it is too long to be one.
  bool Assign(const std::string& stored) {
    if (stored.size() >= sizeof text_)
      return false;
    std::memcpy(text_, stored.data(), stored.size());
    return true;
  }

 private:
  char text_[crypto_pwhash_STRBYTES];
};

void Hash(std::string_view password, WorkgroupFile::HashCost cost, HashBuffer& out) {
  StartSodium();
  unsigned long long opsLimit = crypto_pwhash_OPSLIMIT_INTERACTIVE;
  std::size_t memLimit = crypto_pwhash_MEMLIMIT_INTERACTIVE;
  switch (cost) {
    case WorkgroupFile::HashCost::Minimum:
      opsLimit = crypto_pwhash_OPSLIMIT_MIN;
      memLimit = crypto_pwhash_MEMLIMIT_MIN;
      break;
    case WorkgroupFile::HashCost::Interactive:
      break;
    case WorkgroupFile::HashCost::Moderate:
      opsLimit = crypto_pwhash_OPSLIMIT_MODERATE;
      memLimit = crypto_pwhash_MEMLIMIT_MODERATE;
      break;
  }
  if (crypto_pwhash_str_alg(out.Data(), password.data(), password.size(), opsLimit, memLimit,
                            crypto_pwhash_ALG_ARGON2ID13) != 0) {
    throw Error(err::kEngineFailure, "A password could not be hashed (out of memory).");
  }
}

[[noreturn]] void ThrowNotWorkgroupFile(const std::filesystem::path& file, const char* reason) {
  throw Error(err::kWorkgroupFileMissing,
              "Can't start the database engine: the workgroup information file '" + file.string() +
                  "' " + reason + ".");
}

}  // namespace

WorkgroupFile WorkgroupFile::Create(const std::filesystem::path& file) {
  struct stat info {};
  if (::stat(file.c_str(), &info) == 0) {
    throw Error(err::kDatabaseExists, "Database '" + file.string() + "' already exists.");
  }
  SqliteConnection connection(file, SqliteConnection::Mode::Create);
  connection.Execute("PRAGMA application_id = " + std::to_string(kApplicationId) +
                     ";"
                     "CREATE TABLE Users (Name TEXT PRIMARY KEY COLLATE NOCASE NOT NULL,"
                     " PasswordHash TEXT NOT NULL);");
  return WorkgroupFile(std::move(connection));
}

WorkgroupFile WorkgroupFile::Open(const std::filesystem::path& file, bool forChanges) {
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0)
    ThrowNotWorkgroupFile(file, "is missing");
  if (!S_ISREG(info.st_mode))
    ThrowNotWorkgroupFile(file, "is no file");
  // A connection that cannot open or read the file, or finds another kind of file, is
  // reported as a missing workgroup file: the engine cannot start either way.
  SqliteConnection connection;
  int applicationId = 0;
  bool hasUsers = false;
  try {
    connection = SqliteConnection(
        file, forChanges ? SqliteConnection::Mode::ReadWrite : SqliteConnection::Mode::ReadOnly);
    SqliteStatement id(connection, "PRAGMA application_id");
    if (id.Step())
      applicationId = static_cast<int>(id.ColumnInt64(0));
    id.Reset();
    SqliteStatement users(connection,
                          "SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = 'Users'");
    hasUsers = users.Step();
    users.Reset();
  } catch (const Error& error) {
    ThrowNotWorkgroupFile(file, ("can't be read: " + error.Description()).c_str());
  }
  if (applicationId != kApplicationId || !hasUsers) {
    ThrowNotWorkgroupFile(file, "is no workgroup information file");
  }
  return WorkgroupFile(std::move(connection));
}

void WorkgroupFile::AddUser(std::string_view name, std::string_view password, HashCost cost) {
  HashBuffer hash;
  Hash(password, cost, hash);
  SqliteStatement insert(connection_, "INSERT INTO Users (Name, PasswordHash) VALUES (?1, ?2)");
  insert.BindText(1, name);
  insert.BindText(2, hash.Data());
  insert.Step();
}

void WorkgroupFile::SetPassword(std::string_view name, std::string_view password, HashCost cost,
                                const std::function<void()>& beforeCommit) {
  // Hashed before the transaction begins, so that the file is locked only for the write.
  HashBuffer hash;
  Hash(password, cost, hash);
  connection_.Execute("BEGIN IMMEDIATE");
  try {
    SqliteStatement update(connection_, "UPDATE Users SET PasswordHash = ?1 WHERE Name = ?2");
    update.BindText(1, hash.Data());
    update.BindText(2, name);
    update.Step();
    if (sqlite3_changes(connection_.Handle()) == 0) {
      throw Error(err::kInvalidAccount, "Not a valid account name: '" + std::string(name) + "'.");
    }
    if (beforeCommit)
      beforeCommit();
    connection_.Execute("COMMIT");
  } catch (...) {
    // Rolls back whatever failed (a write, the caller's step, the commit itself) and passes
    // the error on; a rollback that fails leaves SQLite to roll back when the file is
    // next opened.
    sqlite3_exec(connection_.Handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

bool WorkgroupFile::Verify(std::string_view name, std::string_view password) const {
  StartSodium();
  SqliteStatement select(connection_, "SELECT PasswordHash FROM Users WHERE Name = ?1");
  select.BindText(1, name);
  HashBuffer hash;
  bool found = false;
  if (select.Step())
    found = hash.Assign(select.ColumnText(0));
  select.Reset();
  if (!found)
    return false;
  return crypto_pwhash_str_verify(hash.Data(), password.data(), password.size()) == 0;
}

}  // namespace platform
