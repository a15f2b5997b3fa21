/*
 * Byte-by-byte helpers for SQL names that keep no state.
 */
#include "platform/engine/SqlIdentifier.h"

#include <algorithm>
#include <cctype>

namespace platform {

std::string QuoteIdentifier(std::string_view name) {
  std::string quoted;
  // Room for the name and its outer quotes; an inner quote adds one more: a"b becomes "a""b".
  quoted.reserve(name.size() + 2);
  quoted += '"';
  for (const char c : name) {
    if (c == '"')
      quoted += '"';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // tolower is undefined for negative values, which a plain char may hold.
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

bool IsInternalName(std::string_view name) {
  return name.size() >= 7 && EqualsNoCase(name.substr(0, 7), "sqlite_");
}

}  // namespace platform
