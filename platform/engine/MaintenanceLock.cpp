#include "platform/engine/MaintenanceLock.h"

namespace platform {

MaintenanceLock::~MaintenanceLock() = default;

}  // namespace platform
