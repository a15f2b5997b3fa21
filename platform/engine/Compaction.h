#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace platform {

class MaintenanceLock;
class SqliteConnection;

// The compaction of one database into a new file (see DatabaseEngine::CompactDatabase for
// what the caller is promised).
//
// VACUUM INTO writes the copy. A source of up to kLargestInMemory bytes (with its WAL) is
// compacted into a memory database that is then written to the destination in stretches of
// 1 MiB (see MemoryDatabase for why). A larger one goes straight into the destination, without
// syncing it (the source connection's synchronous level is OFF for the statement and then what
// it was), but with the kernel told to write what is ready as it goes (BackgroundWriteback).
// The target is a bound parameter, and the destination is named by its URI, so that no path
// (one holding a quote, one beginning with "file:") reaches SQL or is read as another file.
// The copy is then given the source's journal mode (VACUUM INTO writes a rollback-mode file
// even from a WAL source). Then two things run side by side, on two threads: the copy is given
// its permission bits and owner and synced, with one fsync that covers everything written to
// it so far; and it is checked with quick_check and compared with the source's page size,
// user version and application id. Both must succeed (the sync's error comes first when both
// fail). Last its directory is synced. Until all of that has succeeded the destination is
// this operation's own: on any failure it is removed.
//
// quick_check rather than integrity_check: it checks what a fresh copy can get wrong (pages,
// cells, the free list) and leaves out only the cross-check of every index against its table,
// which VACUUM's own rebuild of the indexes makes moot and which is what makes
// integrity_check slow on large files with indexes.
class Compaction {
 public:
  // The largest source, with its WAL, that is compacted in memory by default: what a desktop
  // can spare for the time of a compaction. A negative bound compacts every source on disk.
  static constexpr std::int64_t kLargestInMemory = std::int64_t{32} << 20;

  // Compacts the file that `lock` holds (the repair left it in rollback mode; `lock` knows
  // whether it was in WAL mode before). `source` is its host path; the names are the paths as
  // the caller knows them, for descriptions.
  static void FromLock(MaintenanceLock& lock, const std::filesystem::path& source,
                       std::string_view sourceName, const std::filesystem::path& destination,
                       std::string_view destinationName,
                       std::int64_t largestInMemory = kLargestInMemory);
  // Compacts a file that no maintenance lock holds, on a connection of its own; the source is
  // read as one snapshot while other connections may go on using it. 3024 when it is missing,
  // 3343 when it is no database.
  static void FromFile(const std::filesystem::path& source, std::string_view sourceName,
                       const std::filesystem::path& destination, std::string_view destinationName,
                       std::int64_t largestInMemory = kLargestInMemory);
};

}  // namespace platform
