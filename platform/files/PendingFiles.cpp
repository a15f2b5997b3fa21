#include "platform/files/PendingFiles.h"

#include <unistd.h>

#include <algorithm>

namespace platform {

PendingFiles::~PendingFiles() {
  for (const auto& path : paths_) {
    ::unlink(path.c_str());
  }
}

void PendingFiles::Forget(const std::filesystem::path& path) {
  paths_.erase(std::remove(paths_.begin(), paths_.end(), path), paths_.end());
}

}  // namespace platform
