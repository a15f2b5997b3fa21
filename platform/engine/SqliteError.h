#pragma once

#include <string_view>

namespace platform {

// Throws platform::Error for a failed SQLite call: the engine's number for the primary or
// extended result code (3024 cannot open, 3343 not a database or corrupt, 3260 busy or
// locked, 3027 read-only, 3022 unique constraint, 3314 not-null constraint, 61 disk full,
// 3000 anything else) and a description that carries SQLite's own message.
[[noreturn]] void ThrowSqliteError(int resultCode, std::string_view message);

}  // namespace platform
