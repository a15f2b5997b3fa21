#pragma once

#include <cstdint>
#include <string>

namespace platform {

// What a name stands for on disk, as lstat sees it: the last component is never followed
// and never opened, so a symbolic link is reported as one and a named pipe cannot block.
struct FileStatus {
  enum class Kind {
    kMissing,  // no entry of that name (or a folder on the way is missing)
    kRegular,
    kDirectory,
    kSymbolicLink,
    kNamedPipe,
    kSocket,
    kDevice,
    kOther,
  };

  Kind kind = Kind::kMissing;
  // The file's identity; 0 for a missing name.
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  // The name in drive form, every component that exists spelled as it is on disk
  // ("Q:\data\Sales.mdb" for a listed "Q:\DATA\SALES.MDB").
  std::string diskName;

  bool Exists() const { return kind != Kind::kMissing; }
  // Whether both name one existing file: the same device and inode.
  bool SameFile(const FileStatus& other) const {
    return Exists() && other.Exists() && device == other.device && inode == other.inode;
  }
};

}  // namespace platform
