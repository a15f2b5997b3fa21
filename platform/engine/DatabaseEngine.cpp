#include "platform/engine/DatabaseEngine.h"

#include <sodium.h>

#include "platform/core/Error.h"
#include "platform/core/ErrorNumber.h"
#include "platform/engine/MaintenanceLock.h"

namespace platform {
namespace {

DatabaseEngine* installedEngine = nullptr;

}  // namespace

DatabaseEngine::DatabaseEngine() = default;

DatabaseEngine::~DatabaseEngine() {
  // The password is wiped where it was kept; copies made by callers are theirs to wipe.
  if (!defaultPassword_.empty())
    sodium_memzero(defaultPassword_.data(), defaultPassword_.size());
}

Workspace& DatabaseEngine::Workspaces(int index) {
  if (index != 0) {
    throw Error(err::kItemNotFound, "Item not found in this collection: there is no workspace " +
                                        std::to_string(index) + ".");
  }
  return defaultWorkspace_;
}

DatabaseEngine& DBEngine() {
  if (installedEngine)
    return *installedEngine;
  static DatabaseEngine processEngine;
  return processEngine;
}

ScopedDatabaseEngine::ScopedDatabaseEngine(DatabaseEngine& engine) : previous_(installedEngine) {
  installedEngine = &engine;
}

ScopedDatabaseEngine::~ScopedDatabaseEngine() {
  installedEngine = previous_;
}

}  // namespace platform
