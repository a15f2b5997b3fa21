#pragma once

#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "platform/engine/AdvanceCheck.h"
#include "platform/engine/RepairReport.h"
#include "platform/engine/Workspace.h"

namespace platform {

class MaintenanceLock;

// The database engine: its start-up settings, its default workspace, and the maintenance
// operations on whole files. One per process (DBEngine()); tests make their own.
class DatabaseEngine {
 public:
  DatabaseEngine();
  ~DatabaseEngine();
  DatabaseEngine(const DatabaseEngine&) = delete;
  DatabaseEngine& operator=(const DatabaseEngine&) = delete;

  // Set once, before the workspace is first used; the workspace then logs on with them.
  void SetSystemDB(std::string drivePath) { systemDB_ = std::move(drivePath); }
  void SetDefaultUser(std::string user) { defaultUser_ = std::move(user); }
  // The password replaced is wiped from memory; the engine keeps no other copy.
  void SetDefaultPassword(std::string password);
  const std::string& SystemDB() const { return systemDB_; }
  const std::string& DefaultUser() const { return defaultUser_; }
  const std::string& DefaultPassword() const { return defaultPassword_; }

  // Only item 0, the default workspace, exists; any other index raises 3265.
  Workspace& Workspaces(int index);

  // Repairs the file in place. 3024 when missing, 3343 when no database, 3356 when another
  // connection holds it. A sound file is left as it is (an interrupted transaction rolled
  // back, a WAL checkpointed away); a damaged one is salvaged table by table into a new,
  // synced file that then replaces it. The file stays locked against other writers until
  // the next maintenance call for another file, ReleaseMaintenanceLock(), or until it is
  // gone, so that what a compaction copies is what the file holds. The report tells whether
  // the file was rebuilt and what the rebuild could not carry over.
  //
  // A failing disk is never taken for damage: a read, write or sync that fails, a full disk,
  // a file that cannot be opened or written raise 57, 61, 3027 or 3000 with the file left as
  // it was.
  //
  // `ahead`, the check of the same file started by StartAdvanceCheck() before anything was
  // done to it, spares the repair its own integrity check when the verdict still stands once
  // the lock is held (AdvanceCheck); otherwise the repair checks as it does without one.
  RepairReport RepairDatabase(std::string_view path, AdvanceCheck ahead = {});
  // Starts the integrity check of `path` ahead of its repair on a thread of its own and
  // returns at once, for work that only reads the file (its backup copy) to go on meanwhile;
  // the future's value is for RepairDatabase(). The thread touches nothing of the engine's or
  // the file services': `path` is resolved here, on the calling thread. A path that cannot be
  // resolved gets no verdict. Never throws.
  std::future<AdvanceCheck> StartAdvanceCheck(std::string_view path) noexcept;
  // Writes a compacted copy of `source` to `destination`, synced and checked before this
  // returns; the source is left in place. 3024 when the source is missing, 3204 when the
  // destination exists; on failure no destination is left behind.
  void CompactDatabase(std::string_view source, std::string_view destination);
  void ReleaseMaintenanceLock() noexcept;
  // Lets go of the lock as ReleaseMaintenanceLock() does, but on a thread of its own, when the
  // name the file was repaired under no longer leads to it (the maintenance put another file
  // in its place and deleted it): the lock's descriptor is then the file's last hold on its
  // blocks, and freeing the blocks of a large file takes a while that nobody needs to wait
  // for. Every other maintenance call, and the engine's destructor, first waits for that
  // release to end, so no two maintenance connections are ever open at once. A lock whose file
  // is still under its name is let go at once. Never throws.
  void ReleaseMaintenanceLockInBackground() noexcept;

 private:
  std::string systemDB_;
  std::string defaultUser_;
  std::string defaultPassword_;
  Workspace defaultWorkspace_{*this};
  // Waits for the release that ReleaseMaintenanceLockInBackground() started, if any.
  void AwaitRelease() noexcept;

  std::unique_ptr<MaintenanceLock> lock_;
  std::thread releasing_;
};

// The process's engine. Tests install their own with ScopedDatabaseEngine.
DatabaseEngine& DBEngine();

class ScopedDatabaseEngine {
 public:
  explicit ScopedDatabaseEngine(DatabaseEngine& engine);
  ~ScopedDatabaseEngine();
  ScopedDatabaseEngine(const ScopedDatabaseEngine&) = delete;
  ScopedDatabaseEngine& operator=(const ScopedDatabaseEngine&) = delete;

 private:
  DatabaseEngine* previous_;
};

}  // namespace platform
