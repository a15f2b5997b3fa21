#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/files/DriveMap.h"

namespace quorrel {

// A filesystem mounted on the host, as a line of /proc/self/mounts gives it.
struct Mount {
  std::string source;
  std::string mountPoint;  // octal escapes ("\040" for a blank) decoded
  std::string type;
};

// The mounts of a text in the format of /proc/self/mounts, read with getmntent(3); malformed
// lines are skipped.
std::vector<Mount> ParseMounts(std::string_view text);

// Whether a filesystem type holds no user files of its own: kernel interfaces (proc, sysfs,
// cgroup, ...), memory filesystems (tmpfs, ramfs), overlays of other mounts, and network
// filesystems, which are not local.
bool IsPseudoFilesystem(std::string_view type);

// The drive map for a host: "Z" for "/", then one letter from "C" on for each further local
// filesystem that is mounted on a directory, in the order of the mount table. A filesystem
// that is mounted more than once (or bind-mounted) gets one letter, for its first mount
// point; one that "/" is on already gets none. At most the letters C to Y are given.
platform::DriveMap DriveMapForMounts(const std::vector<Mount>& mounts);

// The drive map for this host, from /proc/self/mounts; "Z" for "/" alone when the table
// cannot be read.
platform::DriveMap HostDriveMap();

}  // namespace quorrel
