// DatabaseEngine's whole-file maintenance: repair, compaction and the lock between them.
#include <filesystem>

#include "platform/engine/Compaction.h"
#include "platform/engine/DatabaseEngine.h"
#include "platform/engine/DatabaseRepair.h"
#include "platform/engine/MaintenanceLock.h"
#include "platform/files/FileServices.h"

namespace platform {

RepairReport DatabaseEngine::RepairDatabase(std::string_view path, AdvanceCheck ahead) {
  const std::filesystem::path file = Files().HostPath(path);
  Workspaces(0).LogOn();
  // A repair always starts afresh, also for the file held now: what was checked before may
  // have changed since, and the repair takes its own lock.
  AwaitRelease();
  lock_.reset();
  RepairReport report;
  lock_ = DatabaseRepair::Run(file, path, report, ahead);
  return report;
}

std::future<AdvanceCheck> DatabaseEngine::StartAdvanceCheck(std::string_view path) noexcept {
  try {
    return std::async(std::launch::async,
                      [file = Files().HostPath(path)] { return AdvanceCheck::Run(file); });
  } catch (...) {
    std::promise<AdvanceCheck> none;
    none.set_value(AdvanceCheck());
    return none.get_future();
  }
}

void DatabaseEngine::CompactDatabase(std::string_view source, std::string_view destination) {
  const std::filesystem::path from = Files().HostPath(source);
  const std::filesystem::path to = Files().HostPath(destination);
  Workspaces(0).LogOn();
  AwaitRelease();
  if (lock_ && !lock_->Holds(from))
    lock_.reset();
  if (lock_) {
    Compaction::FromLock(*lock_, from, source, to, destination);
  } else {
    Compaction::FromFile(from, source, to, destination);
  }
}

void DatabaseEngine::ReleaseMaintenanceLock() noexcept {
  AwaitRelease();
  lock_.reset();
}

void DatabaseEngine::ReleaseMaintenanceLockInBackground() noexcept {
  AwaitRelease();
  if (!lock_ || lock_->HoldsItsName()) {
    lock_.reset();
    return;
  }
  try {
    releasing_ = std::thread([lock = std::move(lock_)]() mutable { lock.reset(); });
  } catch (...) {
    // No thread: the lock, moved into the function that was to run there, went with it.
    lock_.reset();
  }
}

void DatabaseEngine::AwaitRelease() noexcept {
  if (releasing_.joinable()) {
    try {
      releasing_.join();
    } catch (...) {
      // Only a join from the releasing thread itself could fail, and nothing calls one there.
    }
  }
}

}  // namespace platform
