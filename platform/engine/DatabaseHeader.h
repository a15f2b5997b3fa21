#pragma once

#include <array>
#include <cstddef>
#include <optional>

namespace platform {

class RawFileReader;

// The 100-byte header at the start of every SQLite database file, and its reconstruction for a
// file whose header is damaged but whose pages are still SQLite pages.
class DatabaseHeader {
 public:
  static constexpr std::size_t kSize = 100;
  using Bytes = std::array<unsigned char, kSize>;

  // A header for the file `reader` reads, or nullopt when its pages are not SQLite pages (no
  // page size makes the first page a well-formed table b-tree page: text, random bytes, a file
  // of another program). The page size is the one under which the schema page's cells, free
  // blocks and fragments fill its content area exactly; the text encoding is read from the
  // first schema record. Fields that cannot be seen in the pages (user version, application
  // id, schema cookie) are taken from the old header where it still agrees with the pages,
  // else they start afresh. The freelist is left empty: the rebuilt file is only read from.
  static std::optional<Bytes> Rebuild(const RawFileReader& reader);
};

}  // namespace platform
