#include "platform/engine/SqliteError.h"

#include <sqlite3.h>

#include <string>

#include "platform/core/Error.h"
#include "platform/core/ErrorNumber.h"

namespace platform {

void ThrowSqliteError(int resultCode, std::string_view message) {
  std::int32_t number = err::kEngineFailure;
  switch (resultCode) {
    case SQLITE_CONSTRAINT_UNIQUE:
    case SQLITE_CONSTRAINT_PRIMARYKEY:
      number = err::kDuplicateKey;
      break;
    case SQLITE_CONSTRAINT_NOTNULL:
      number = err::kFieldRequired;
      break;
    default:
      switch (resultCode & 0xff) {
        case SQLITE_CANTOPEN:
          number = err::kCouldNotFindFile;
          break;
        case SQLITE_NOTADB:
        case SQLITE_CORRUPT:
          number = err::kUnrecognizedFormat;
          break;
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
          number = err::kCurrentlyLocked;
          break;
        case SQLITE_READONLY:
          number = err::kReadOnly;
          break;
        case SQLITE_FULL:
          number = err::kDiskFull;
          break;
        default:
          break;
      }
  }
  std::string description = StandardDescription(number);
  if (!message.empty()) {
    description += " (";
    description += message;
    description += ")";
  }
  throw Error(number, std::move(description));
}

}  // namespace platform
