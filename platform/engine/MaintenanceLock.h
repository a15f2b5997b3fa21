#pragma once

#include <filesystem>
#include <string_view>

#include "platform/engine/FileIdentity.h"
#include "platform/engine/SqliteConnection.h"

namespace platform {

// Holds a database file locked against every other connection between its repair and the end
// of its maintenance (see DatabaseEngine::RepairDatabase): the one connection that repaired
// the file keeps SQLite's exclusive lock (locking_mode=EXCLUSIVE), so a writer elsewhere gets
// "busy" and commits nothing that a compaction taken through this connection would lack.
// Released by the destructor, never throwing.
class MaintenanceLock {
 public:
  // Takes over `connection`, open on `file` (whose identity is `identity`; the connection may
  // have opened it under another name before it was renamed to `file`). `wasWal`: the file was
  // in WAL mode before the maintenance put it in rollback mode; a compaction gives the copy WAL
  // mode again, and the release gives it back to the file itself if it is still in its place.
  MaintenanceLock(SqliteConnection connection, std::filesystem::path file, FileIdentity identity,
                  bool wasWal);
  ~MaintenanceLock();
  MaintenanceLock(const MaintenanceLock&) = delete;
  MaintenanceLock& operator=(const MaintenanceLock&) = delete;

  // Takes the exclusive lock and keeps it: 3356 (naming `name`) when another connection holds
  // the file and does not let go within the busy timeout.
  void TakeExclusive(std::string_view name);

  // Whether `file` names the locked file now: same device and inode. False once the file has
  // been renamed away, replaced or removed.
  bool Holds(const std::filesystem::path& file) const;
  // Whether the name the lock was taken for still names the locked file.
  bool HoldsItsName() const { return Holds(file_); }

  SqliteConnection& Connection() { return connection_; }
  bool WasWal() const { return wasWal_; }

  // Lets go of the file without touching it again: for a file that has just been replaced.
  void Abandon() noexcept;

 private:
  SqliteConnection connection_;
  std::filesystem::path file_;
  FileIdentity identity_;
  bool wasWal_;
};

}  // namespace platform
