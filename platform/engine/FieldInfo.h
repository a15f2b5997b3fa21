#pragma once

#include <string>
#include <string_view>

namespace platform {

// What a field holds, from the declared type of its column. Values read from a field come
// back as this kind (when the stored value is of it) and values written to it are converted
// to it.
enum class FieldKind {
  Counter,  // INTEGER PRIMARY KEY: the row's key, assigned by the database; read as Long
  Text,     // String
  YesNo,    // Boolean, stored -1 / 0
  Date,     // Date, stored as ISO 8601 local time to the second
  Long,     // signed 32-bit integer
  Double,   // double-precision number
  Other,    // no kind the engine knows: values are stored and read as they are
};

// A column of a table or query as a cursor shows it.
struct FieldInfo {
  std::string name;
  FieldKind kind = FieldKind::Other;
  // False for the counter and for generated columns: the database sets them.
  bool writable = true;
};

// The kind for a declared column type, by the same rules of substrings that SQLite uses for
// affinity, with the engine's own names (YESNO, DATETIME) recognised first.
FieldKind KindFromDeclaredType(std::string_view declaredType);

}  // namespace platform
