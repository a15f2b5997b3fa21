/*
 * Takes SQLite's file object for a connection's main database and calls its VFS methods directly,
 * past the pager. The constructor makes sure that the object and its method table exist, so sizing
 * and reading use them unchecked. Changes that are still only in SQLite's page cache or in a WAL
 * do not show in the bytes read.
 */
#include "platform/engine/RawFileReader.h"

#include <sqlite3.h>

#include "platform/core/Error.h"
#include "platform/core/ErrorNumber.h"
#include "platform/engine/SqliteConnection.h"

namespace platform {

RawFileReader::RawFileReader(const SqliteConnection& connection) {
  sqlite3_file* file = nullptr;
  if (!connection ||
      sqlite3_file_control(connection.Handle(), "main", SQLITE_FCNTL_FILE_POINTER, &file) !=
          SQLITE_OK ||
      file == nullptr || file->pMethods == nullptr) {
    throw Error(err::kDeviceIO, "The database file is not open for reading.");
  }
  file_ = file;
}

std::int64_t RawFileReader::Size() const {
  sqlite3_int64 size = 0;
  if (file_->pMethods->xFileSize(file_, &size) != SQLITE_OK) {
    throw Error(err::kDeviceIO, "The length of the database file could not be read.");
  }
  return size;
}

void RawFileReader::Read(void* buffer, std::size_t size, std::int64_t offset) const {
  // The VFS reads in int-sized pieces; a short read has already zero-filled the rest.
  auto* out = static_cast<unsigned char*>(buffer);
  while (size > 0) {
    // xRead takes its length as an int, so a piece is at most 1 GiB: 2.5 GiB is read as 1, 1 and
    // 0.5.
    const std::size_t piece = size < (1u << 30) ? size : (1u << 30);
    const int rc = file_->pMethods->xRead(file_, out, static_cast<int>(piece), offset);
    if (rc != SQLITE_OK && rc != SQLITE_IOERR_SHORT_READ) {
      throw Error(err::kDeviceIO, "The database file could not be read.");
    }
    out += piece;
    offset += static_cast<std::int64_t>(piece);
    size -= piece;
  }
}

}  // namespace platform
