#include "platform/engine/SchemaObject.h"

#include <sqlite3.h>

#include <cctype>
#include <string_view>

#include "platform/engine/SqlIdentifier.h"
#include "platform/engine/SqliteConnection.h"
#include "platform/engine/SqliteError.h"

namespace platform {
namespace {

// Whether `sql` begins with the word CREATE, in any letter case, after any white space.
bool BeginsWithCreate(std::string_view sql) {
  std::size_t at = 0;
  while (at < sql.size() && std::isspace(static_cast<unsigned char>(sql[at])))
    ++at;
  constexpr std::string_view kCreate = "CREATE";
  if (sql.size() - at <= kCreate.size() || !EqualsNoCase(sql.substr(at, kCreate.size()), kCreate))
    return false;
  return std::isspace(static_cast<unsigned char>(sql[at + kCreate.size()])) != 0;
}

// The authorizer while a statement from the damaged schema is compiled (and, for a recovery
// from pages, run): only the creation of one object in the main database, which writes
// nothing but its schema entry. `data` points to the VirtualTables value in force.
int AllowCreatingOnly(void* data, int action, const char* object, const char*, const char* database,
                      const char*) {
  const bool inMain = database == nullptr || std::string_view(database) == "main";
  switch (action) {
    case SQLITE_CREATE_TABLE:
    case SQLITE_CREATE_INDEX:
    case SQLITE_CREATE_VIEW:
    case SQLITE_CREATE_TRIGGER:
    case SQLITE_REINDEX:  // creating an index fills it from its table
      return inMain ? SQLITE_OK : SQLITE_DENY;
    case SQLITE_CREATE_VTABLE:
      return inMain && *static_cast<const VirtualTables*>(data) == VirtualTables::kCreate
                 ? SQLITE_OK
                 : SQLITE_DENY;
    case SQLITE_INSERT:
    case SQLITE_UPDATE:
    case SQLITE_DELETE:
      // Creating an object writes its entry into the schema table; nothing else is written.
      return inMain && object != nullptr &&
                     (EqualsNoCase(object, "sqlite_master") ||
                      EqualsNoCase(object, "sqlite_schema"))
                 ? SQLITE_OK
                 : SQLITE_DENY;
    case SQLITE_READ:
    case SQLITE_SELECT:
    case SQLITE_FUNCTION:
    case SQLITE_RECURSIVE:
      // Compiling a view, trigger or index names what it reads; nothing runs yet.
      return SQLITE_OK;
    default:
      return SQLITE_DENY;
  }
}

// Installs the authorizer for its lifetime.
class Authorizer {
 public:
  Authorizer(sqlite3* db, VirtualTables& virtualTables) : db_(db) {
    sqlite3_set_authorizer(db_, AllowCreatingOnly, &virtualTables);
  }
  ~Authorizer() { sqlite3_set_authorizer(db_, nullptr, nullptr); }
  Authorizer(const Authorizer&) = delete;
  Authorizer& operator=(const Authorizer&) = delete;

 private:
  sqlite3* db_;
};

struct Finalizer {
  sqlite3_stmt* statement;
  ~Finalizer() { sqlite3_finalize(statement); }
};

}  // namespace

bool CreateSchemaObject(const SqliteConnection& destination, const std::string& sql,
                        VirtualTables virtualTables) {
  if (!BeginsWithCreate(sql))
    return false;
  sqlite3* db = destination.Handle();
  sqlite3_stmt* raw = nullptr;
  const char* tail = nullptr;
  int prepared = SQLITE_OK;
  {
    Authorizer authorizer(db, virtualTables);
    prepared = sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &raw, &tail);
  }
  const Finalizer finalizer{raw};
  if (prepared != SQLITE_OK || raw == nullptr)
    return false;
  for (; tail && *tail; ++tail) {
    if (!std::isspace(static_cast<unsigned char>(*tail)) && *tail != ';')
      return false;
  }
  int rc = SQLITE_OK;
  if (virtualTables == VirtualTables::kCreate) {
    // The statements a virtual table's module runs while it is created are its own, prepared
    // with the authorizer gone.
    rc = sqlite3_step(raw);
  } else {
    Authorizer authorizer(db, virtualTables);
    rc = sqlite3_step(raw);
  }
  if (rc == SQLITE_DONE)
    return true;
  switch (rc & 0xff) {
    case SQLITE_ERROR:
    case SQLITE_CONSTRAINT:
    case SQLITE_MISMATCH:
    case SQLITE_AUTH:
      return false;
    default:
      ThrowSqliteError(sqlite3_extended_errcode(db), sqlite3_errmsg(db));
  }
}

}  // namespace platform
