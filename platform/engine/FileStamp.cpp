/*
 * Reduces a stat result to five fields; two stamps are equal only when all five agree.
 */
#include "platform/engine/FileStamp.h"

namespace platform {
namespace {

bool Same(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

}  // namespace

FileStamp FileStamp::Of(const struct stat& status) noexcept {
  return {status.st_dev, status.st_ino, status.st_size, status.st_mtim, status.st_ctim};
}

bool FileStamp::operator==(const FileStamp& other) const noexcept {
  // A same-size rewrite whose modification time was set back still shows in the change time.
  return device == other.device && inode == other.inode && size == other.size &&
         Same(modified, other.modified) && Same(changed, other.changed);
}

}  // namespace platform
