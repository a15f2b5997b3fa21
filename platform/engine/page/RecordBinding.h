#pragma once

#include <cstdint>
#include <string>

#include "platform/engine/page/RecordValue.h"

struct sqlite3_stmt;

namespace platform::page {

// Binds `value` to parameter `index` of `statement`; text is taken in the source file's
// encoding `encoding` (1 UTF-8, 2 UTF-16le, 3 UTF-16be) and converted by SQLite. Returns
// SQLite's result code.
int BindRecordValue(sqlite3_stmt* statement, int index, const RecordValue& value,
                    std::uint32_t encoding);

// The UTF-8 form of a text in encoding `encoding`; malformed UTF-16 comes out with U+FFFD.
std::string TextAsUtf8(const std::string& bytes, std::uint32_t encoding);

}  // namespace platform::page
