#pragma once

#include <string_view>

#include "platform/core/Error.h"

namespace platform {

// The engine's errors for a whole file, `name` in the caller's form: 3024 "Could not find
// file" and 3343 "Unrecognized database format".
Error FileNotFoundError(std::string_view name);
Error NotADatabaseError(std::string_view name);

// Throws platform::Error for a failed SQLite call: the engine's number for the primary or
// extended result code (3024 cannot open, 3343 not a database or corrupt, 3260 busy or
// locked, 3027 read-only, 3022 unique constraint, 3314 not-null constraint, 61 disk full,
// 57 a read, write or sync the disk failed, 3000 anything else) and a description that
// carries SQLite's own message.
[[noreturn]] void ThrowSqliteError(int resultCode, std::string_view message);

// Whether a result code says that the disk or the file system failed or refused (SQLITE_IOERR
// and its extended codes, SQLITE_FULL, SQLITE_CANTOPEN, SQLITE_READONLY, SQLITE_PERM). Such a
// failure says nothing about what the file holds: it is never taken for damage.
bool IsIoFailure(int resultCode);

// Whether a failed call's result code is a sign that the file's contents are damaged: every
// code but the I/O failures above and the passing states of a connection (out of memory,
// interrupted, busy, locked, aborted). SQLITE_CORRUPT and SQLITE_NOTADB are the usual ones;
// SQLITE_ERROR comes from a damaged schema, SQLITE_TOOBIG from a damaged record length.
bool IsDamage(int resultCode);

}  // namespace platform
