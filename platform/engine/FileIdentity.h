#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>

namespace platform {

// What a host file is, as opposed to what it is called: its device and inode. Two paths name
// the same file when their identities are equal; a name that has been renamed away or
// replaced no longer has the identity it had.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;

  // The identity of the file `file` names now, by stat (the file is never opened); nullopt
  // when no file of that name can be reached.
  static std::optional<FileIdentity> Of(const std::filesystem::path& file);

  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

}  // namespace platform
