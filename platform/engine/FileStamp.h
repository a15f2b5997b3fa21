#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

namespace platform {

// What stat tells of a file that a change to its contents, its attributes or what its name
// leads to changes as well: device and inode, size, modification and change times. Two equal
// stamps of one name mean the same file, unchanged as far as stat can tell: a change made
// within one tick of the filesystem's clock that keeps the size escapes it, which callers that
// must see every change cover by other means.
struct FileStamp {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  timespec changed{};

  static FileStamp Of(const struct stat& status) noexcept;

  bool operator==(const FileStamp& other) const noexcept;
};

}  // namespace platform
