/*
 * Gives callers the current engine: the one a ScopedDatabaseEngine has installed, else one built
 * at first need and shared from then on. An engine also overwrites its default password when that
 * is replaced or the engine ends.
 */
#include "platform/engine/DatabaseEngine.h"

#include <sodium.h>

#include "platform/core/Error.h"
#include "platform/core/ErrorNumber.h"
#include "platform/engine/MaintenanceLock.h"

namespace platform {
namespace {

DatabaseEngine* installedEngine = nullptr;

void Wipe(std::string& secret) {
  // Unlike a plain memset, sodium_memzero is not optimized away.
  if (!secret.empty())
    sodium_memzero(secret.data(), secret.size());
}

}  // namespace

DatabaseEngine::DatabaseEngine() = default;

// The password is wiped where the engine kept it; copies made by callers are theirs to wipe.
DatabaseEngine::~DatabaseEngine() {
  AwaitRelease();
  Wipe(defaultPassword_);
}

void DatabaseEngine::SetDefaultPassword(std::string password) {
  // Wiped first, because the move may free the old buffer with its text still in it.
  Wipe(defaultPassword_);
  defaultPassword_ = std::move(password);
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

// Scopes nest by remembering the previous engine, so they must end in reverse order.
ScopedDatabaseEngine::ScopedDatabaseEngine(DatabaseEngine& engine) : previous_(installedEngine) {
  installedEngine = &engine;
}

ScopedDatabaseEngine::~ScopedDatabaseEngine() {
  installedEngine = previous_;
}

}  // namespace platform
