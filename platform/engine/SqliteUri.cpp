/*
 * Builds a file URI from a path by making it absolute, escaping the characters that have a meaning
 * in a URI, and appending the query unescaped.
 */
#include "platform/engine/SqliteUri.h"

#include <system_error>

namespace platform {

std::string SqliteUri(const std::filesystem::path& file, std::string_view query) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(file, error);
  if (error)
    absolute = file;  // SQLite then refuses the URI, and the caller reports that
  std::string uri = "file://";
  for (const char c : absolute.string()) {
    if (c == '%' || c == '?' || c == '#') {
      // High nibble first: '?' is 0x3F, so it becomes %3F.
      const auto byte = static_cast<unsigned char>(c);
      uri += '%';
      uri += kHex[byte >> 4];
      uri += kHex[byte & 0xf];
    } else {
      uri += c;
    }
  }
  if (!query.empty()) {
    uri += '?';
    uri += query;
  }
  return uri;
}

}  // namespace platform
