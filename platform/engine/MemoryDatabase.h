#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/engine/SqliteConnection.h"

namespace platform {

// An empty database in this process's memory under a name of its own, for a statement of
// another connection to fill by naming Uri() (VACUUM INTO), and then to be written out to a
// file in large stretches. Move-only; the memory goes with the object.
//
// Why: SQLite writes a database file one page at a time. On Linux a file written in 4 KiB
// pieces takes about twice as long to write and then again to sync as the same bytes written
// in pieces of 64 KiB and more, so a small file that SQLite builds in memory and this object
// writes out is on the disk sooner than one that SQLite writes there itself.
class MemoryDatabase {
 public:
  // Throws platform::Error when SQLite cannot make it.
  MemoryDatabase();

  // The URI by which a connection that accepts URIs (SqliteConnection::AcceptsUris) names it.
  const std::string& Uri() const { return uri_; }

  // Writes the whole database, as a file of it would hold it, to the open file `fd` (named
  // `path`, `name` as the caller knows it) at its present position, in stretches of at most
  // host::kCopyChunkBytes (each asking the fault hook, kCopyChunk). Does not sync. Throws
  // platform::Error with the file services' number for the write's errno; a failure may leave
  // part of it written.
  void WriteTo(int fd, const std::filesystem::path& path, std::string_view name) const;

 private:
  std::string uri_;
  SqliteConnection connection_;
};

}  // namespace platform
