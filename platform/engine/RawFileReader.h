#pragma once

#include <cstddef>
#include <cstdint>

struct sqlite3_file;

namespace platform {

class SqliteConnection;

// Reads the bytes of a connection's main database file through the connection's own file
// handle, without a lock and without SQLite looking at them. No second descriptor is opened:
// closing one would drop every lock this process holds on the file (POSIX).
class RawFileReader {
 public:
  // Borrows the handle of `connection`'s main database; the connection must outlive the
  // reader. Throws platform::Error when the connection has no open file.
  explicit RawFileReader(const SqliteConnection& connection);

  std::int64_t Size() const;
  // Fills `size` bytes from `offset`; what lies past the end of the file reads as zeros.
  // Throws platform::Error (57) when the read fails.
  void Read(void* buffer, std::size_t size, std::int64_t offset) const;

 private:
  sqlite3_file* file_ = nullptr;
};

}  // namespace platform
