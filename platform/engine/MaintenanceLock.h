#pragma once

namespace platform {

// Holds a database file locked against other writers between its repair and the end of its
// maintenance (see DatabaseEngine::RepairDatabase). Released by its destructor, never
// throwing.
class MaintenanceLock {
 public:
  MaintenanceLock() = default;
  ~MaintenanceLock();
  MaintenanceLock(const MaintenanceLock&) = delete;
  MaintenanceLock& operator=(const MaintenanceLock&) = delete;
};

}  // namespace platform
