#pragma once

#include <string>
#include <string_view>

namespace platform {

// `name` as a quoted SQL identifier: wrapped in double quotes, every double quote inside it
// doubled, so that no name, whatever it holds, can end the identifier and reach SQL as
// anything else.
std::string QuoteIdentifier(std::string_view name);

// Whether `a` and `b` are the same text but for the case of ASCII letters, as SQLite compares
// identifiers and keywords.
bool EqualsNoCase(std::string_view a, std::string_view b);

// Whether `name` is one that SQLite keeps for its own objects: it begins with "sqlite_", in
// any letter case.
bool IsInternalName(std::string_view name);

}  // namespace platform
