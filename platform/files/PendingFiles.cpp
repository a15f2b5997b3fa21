/*
 * Unlinks the paths still listed at destruction, in the order they were added.
 */
#include "platform/files/PendingFiles.h"

#include <algorithm>

#include "platform/files/HostIo.h"

namespace platform {

PendingFiles::~PendingFiles() {
  for (const auto& path : paths_) {
    host::Unlink(path);
  }
}

void PendingFiles::Forget(const std::filesystem::path& path) {
  // Erases every equal entry; a path not listed changes nothing.
  paths_.erase(std::remove(paths_.begin(), paths_.end(), path), paths_.end());
}

}  // namespace platform
