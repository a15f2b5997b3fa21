#pragma once

#include <sqlite3.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace quorrel::test {

// The file operations of SQLite that the shim counts, and can fail.
enum class VfsOp { Open, Read, Write, Sync, Truncate, Delete };
inline constexpr std::size_t kVfsOpCount = 6;
const char* VfsOpName(VfsOp op);
// Write, Sync, Truncate and Delete: the operations that change what is on disk.
bool IsMutating(VfsOp op);

// A SQLite VFS over the default one that fails chosen file operations, for tests of what the
// engine does when the disk misbehaves:
//
//   FaultInjectingVfs vfs(FaultInjectingVfs::Under(drive.Root()));
//   vfs.Fail(VfsOp::Read, 40, SQLITE_IOERR_READ, 25);   // reads 40..64 fail
//   ... the code under test opens and reads databases under the drive ...
//   vfs.Count(VfsOp::Read);
//
// While the object lives it is SQLite's default VFS, so every connection opened without a
// VFS name goes through it; its destructor makes the previous default the default again and
// unregisters the shim. Connections opened through it must be closed before it is destroyed.
// Only one may live at a time.
//
// Only files whose path passes the filter are counted, failed and reported to the observer;
// every other file (the control database "Files.mdb", temporary files without a name) goes
// straight to the default VFS. Ordinals count from 1, per kind of operation, over the
// matching files. A failed operation does not reach the default VFS. Memory-mapped reads are
// refused so that every page read is an xRead that can be counted and failed.
//
// The fault settings and counters are safe to use from several threads; the observer is
// called on the thread that performs the operation, before it is performed (or failed).
class FaultInjectingVfs {
 public:
  using Filter = std::function<bool(std::string_view path)>;
  using Observer = std::function<void(VfsOp op, std::string_view path, std::uint64_t ordinal)>;

  // Files at or below `directory` (its main files, journals and WAL files alike).
  static Filter Under(const std::filesystem::path& directory);
  // Every named file except `baseName` and its journal, WAL and shared-memory files
  // ("Files.mdb" excludes "Files.mdb-journal" and "Files.mdb-wal" too).
  static Filter Except(std::string baseName);
  // Files that pass both filters.
  static Filter Both(Filter a, Filter b);

  explicit FaultInjectingVfs(Filter filter);
  ~FaultInjectingVfs();
  FaultInjectingVfs(const FaultInjectingVfs&) = delete;
  FaultInjectingVfs& operator=(const FaultInjectingVfs&) = delete;

  // Fails `count` operations of kind `op` from the `nth` on (ordinals as counted by Count),
  // each with `result` (SQLITE_IOERR_READ, SQLITE_FULL, SQLITE_CANTOPEN, ...). A count of
  // kForever fails every one from the nth on. Faults add up; the first that covers an
  // operation decides its result.
  static constexpr std::uint64_t kForever = 0;
  void Fail(VfsOp op, std::uint64_t nth, int result, std::uint64_t count = 1);
  // Forgets every fault; the counters go on.
  void Heal();
  // Calls `observer` before every operation on a matching file (nullptr: none).
  void Observe(Observer observer);

  // Operations of kind `op` on matching files so far, failed ones included.
  std::uint64_t Count(VfsOp op) const;
  // Operations that were failed, of every kind.
  std::uint64_t Failures() const;
  // The VFS name it is registered under.
  static constexpr const char* kName = "quorrel-faults";

  // The shim's side of one operation: counts it, tells the observer, and answers the result
  // it must fail with, or SQLITE_OK to let it through. For the shim's C callbacks.
  int Enter(VfsOp op, std::string_view path);
  bool Matches(std::string_view path) const { return filter_ && filter_(path); }
  sqlite3_vfs* Inner() const { return inner_; }

 private:
  struct Fault {
    VfsOp op;
    std::uint64_t first;
    std::uint64_t count;
    int result;
  };

  Filter filter_;
  sqlite3_vfs* inner_ = nullptr;
  sqlite3_vfs vfs_{};
  mutable std::mutex mutex_;
  std::vector<Fault> faults_;
  std::array<std::uint64_t, kVfsOpCount> counts_{};
  std::uint64_t failures_ = 0;
  Observer observer_;
};

}  // namespace quorrel::test
