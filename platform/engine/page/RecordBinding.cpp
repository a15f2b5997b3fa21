/*
 * Carries stored column values over into SQLite parameters and into UTF-8 strings. BindRecordValue
 * picks the bind call by storage class and passes text in the file's own encoding, so it does not
 * need TextAsUtf8, which converts by itself. Neither keeps state, and both take an encoding number
 * other than 2 and 3 as UTF-8.
 */
#include "platform/engine/page/RecordBinding.h"

#include <sqlite3.h>

namespace platform::page {

int BindRecordValue(sqlite3_stmt* statement, int index, const RecordValue& value,
                    std::uint32_t encoding) {
  switch (value.kind) {
    case RecordValue::Kind::Null:
      return sqlite3_bind_null(statement, index);
    case RecordValue::Kind::Integer:
      return sqlite3_bind_int64(statement, index, value.integer);
    case RecordValue::Kind::Real:
      return sqlite3_bind_double(statement, index, value.real);
    case RecordValue::Kind::Text: {
      const unsigned char textEncoding = encoding == 2   ? SQLITE_UTF16LE
                                         : encoding == 3 ? SQLITE_UTF16BE
                                                         : SQLITE_UTF8;
      // SQLITE_TRANSIENT has SQLite copy the bytes, so `value` may go away before the statement is
      // stepped.
      return sqlite3_bind_text64(statement, index, value.bytes.data(), value.bytes.size(),
                                 SQLITE_TRANSIENT, textEncoding);
    }
    case RecordValue::Kind::Blob:
      // data() is not null even for an empty string, so a zero-length blob is bound as one and not
      // as NULL.
      return sqlite3_bind_blob64(statement, index, value.bytes.data(), value.bytes.size(),
                                 SQLITE_TRANSIENT);
  }
  return SQLITE_MISUSE;
}

std::string TextAsUtf8(const std::string& bytes, std::uint32_t encoding) {
  if (encoding != 2 && encoding != 3)
    return bytes;
  const bool little = encoding == 2;
  std::string out;
  auto unit = [&](std::size_t i) -> std::uint32_t {
    const auto a = static_cast<unsigned char>(bytes[i]);
    const auto b = static_cast<unsigned char>(bytes[i + 1]);
    return little ? (std::uint32_t{b} << 8) | a : (std::uint32_t{a} << 8) | b;
  };
  auto put = [&](std::uint32_t code) {
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xc0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3f));
    } else if (code < 0x10000) {
      out += static_cast<char>(0xe0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
      out += static_cast<char>(0x80 | (code & 0x3f));
    } else {
      out += static_cast<char>(0xf0 | (code >> 18));
      out += static_cast<char>(0x80 | ((code >> 12) & 0x3f));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
      out += static_cast<char>(0x80 | (code & 0x3f));
    }
  };
  // An odd last byte makes no unit and is dropped.
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const std::uint32_t first = unit(i);
    if (first >= 0xd800 && first < 0xdc00 && i + 3 < bytes.size()) {
      const std::uint32_t second = unit(i + 2);
      if (second >= 0xdc00 && second < 0xe000) {
        // The pair d83d de00 gives 0x10000 + 0xf400 + 0x200 = 0x1f600; the extra step of 2 skips
        // its second half.
        put(0x10000 + ((first - 0xd800) << 10) + (second - 0xdc00));
        i += 2;
        continue;
      }
    }
    // A surrogate without its partner is replaced alone; the unit after it is read afresh.
    put(first >= 0xd800 && first < 0xe000 ? 0xfffd : first);
  }
  return out;
}

}  // namespace platform::page
