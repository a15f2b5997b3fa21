#include "platform/engine/MemoryDatabase.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/Error.h"
#include "platform/core/ErrorNumber.h"
#include "platform/engine/SqliteError.h"
#include "platform/files/ErrorFromErrno.h"
#include "platform/files/HostIo.h"

namespace platform {
namespace {

// A name no other memory database of the process has: memdb's names are the process's.
std::string NewName() {
  static std::atomic<std::uint64_t> made{0};
  return "quorrel-memory-" + std::to_string(made.fetch_add(1) + 1);
}

}  // namespace

MemoryDatabase::MemoryDatabase() {
  const std::string name = NewName();
  connection_ = SqliteConnection::InMemory(name);
  uri_ = SqliteConnection::InMemoryUri(name);
}

void MemoryDatabase::WriteTo(int fd, const std::filesystem::path& path,
                             std::string_view name) const {
  // The bytes are read from memdb's file itself, not through this connection's pager, which
  // has not seen what the other connection wrote; memdb's reads copy under its own mutex.
  sqlite3_file* file = nullptr;
  if (sqlite3_file_control(connection_.Handle(), "main", SQLITE_FCNTL_FILE_POINTER, &file) !=
          SQLITE_OK ||
      file == nullptr || file->pMethods == nullptr) {
    throw Error(err::kEngineFailure,
                "The file '" + std::string(name) + "' could not be written from memory.");
  }
  sqlite3_int64 size = 0;
  if (const int rc = file->pMethods->xFileSize(file, &size); rc != SQLITE_OK)
    ThrowSqliteError(rc, "memory database size");
  std::vector<char> buffer(static_cast<std::size_t>(
      std::min<sqlite3_int64>(size, static_cast<sqlite3_int64>(host::kCopyChunkBytes))));
  for (sqlite3_int64 offset = 0; offset < size;) {
    const auto stretch = static_cast<int>(
        std::min<sqlite3_int64>(size - offset, static_cast<sqlite3_int64>(buffer.size())));
    if (const int rc = file->pMethods->xRead(file, buffer.data(), stretch, offset); rc != SQLITE_OK)
      ThrowSqliteError(rc, "memory database read");
    if (const int error = host::AppendChunk(
            fd, path, std::string_view(buffer.data(), static_cast<std::size_t>(stretch))))
      throw ErrorFromErrno(error, name);
    offset += stretch;
  }
}

}  // namespace platform
