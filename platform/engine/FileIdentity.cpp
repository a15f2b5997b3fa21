/*
 * Asks stat for a path's device and inode, following symbolic links; any failure yields nullopt.
 */
#include "platform/engine/FileIdentity.h"

#include <sys/stat.h>

namespace platform {

std::optional<FileIdentity> FileIdentity::Of(const std::filesystem::path& file) {
  struct stat status {};
  if (::stat(file.c_str(), &status) != 0)
    return std::nullopt;
  return FileIdentity{status.st_dev, status.st_ino};
}

}  // namespace platform
