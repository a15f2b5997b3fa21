/*
 * Translates SQLite result codes into the engine's error numbers and sorts failures by kind.
 * ThrowSqliteError ends in a throw for whatever code it gets, while the two predicates only
 * classify, so a caller can decide whether to skip unreadable data or give up. An extended code
 * keeps its primary code in the low byte, which is why masking with 0xff groups a whole family
 * under one case.
 */
#include "platform/engine/SqliteError.h"

#include <sqlite3.h>

#include <string>

#include "platform/core/Error.h"
#include "platform/core/ErrorNumber.h"

namespace platform {

Error FileNotFoundError(std::string_view name) {
  return Error(err::kCouldNotFindFile, "Could not find file '" + std::string(name) + "'.");
}

Error NotADatabaseError(std::string_view name) {
  return Error(err::kUnrecognizedFormat,
               "Unrecognized database format: '" + std::string(name) + "' is no database.");
}

void ThrowSqliteError(int resultCode, std::string_view message) {
  std::int32_t number = err::kEngineFailure;
  switch (resultCode) {
    // Matched before masking, because the extended constraint codes share one primary code: 2067
    // (unique) and 1299 (not null) both reduce to 19.
    case SQLITE_CONSTRAINT_UNIQUE:
    case SQLITE_CONSTRAINT_PRIMARYKEY:
      number = err::kDuplicateKey;
      break;
    case SQLITE_CONSTRAINT_NOTNULL:
      number = err::kFieldRequired;
      break;
    default:
      // For example, SQLITE_IOERR_READ is 266, and 266 & 0xff is 10, SQLITE_IOERR. Other
      // constraint failures match nothing here and keep kEngineFailure.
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
        case SQLITE_IOERR:
          number = err::kDeviceIO;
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

bool IsIoFailure(int resultCode) {
  switch (resultCode & 0xff) {
    case SQLITE_IOERR:
    case SQLITE_FULL:
    case SQLITE_CANTOPEN:
    case SQLITE_READONLY:
    case SQLITE_PERM:
      return true;
    default:
      return false;
  }
}

bool IsDamage(int resultCode) {
  // Must come first: the default below answers true, so a full disk would otherwise count as
  // damage.
  if (IsIoFailure(resultCode))
    return false;
  switch (resultCode & 0xff) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE:
    case SQLITE_NOMEM:
    case SQLITE_INTERRUPT:
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_ABORT:
      return false;
    default:
      return true;
  }
}

}  // namespace platform
