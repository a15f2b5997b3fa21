/*
 * Turns the host's mount table into drive letters. The kernel's table and a text from a caller go
 * through the same reader into a list of mounts; the mapping then filters that list by type and
 * asks the host with stat() about the mount points left. The result therefore depends on the
 * host's real directories even when the mounts came from a text.
 */
#include "tools/MountTable.h"

#include <mntent.h>
#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <memory>
#include <set>

namespace quorrel {
namespace {

struct TableCloser {
  void operator()(FILE* table) const { ::endmntent(table); }
};
using UniqueTable = std::unique_ptr<FILE, TableCloser>;

// The entries of an open mount table, as getmntent(3) reads them (it undoes the kernel's octal
// escapes and skips blank and comment lines). A line that lacks its source, mount point or
// type is skipped.
std::vector<Mount> ReadMounts(FILE* table) {
  std::vector<Mount> mounts;
  // A table that could not be opened becomes an empty list, which leaves only Z mapped.
  if (table == nullptr) {
    return mounts;
  }
  mntent entry{};
  std::array<char, 16384> buffer{};
  while (::getmntent_r(table, &entry, buffer.data(), static_cast<int>(buffer.size())) != nullptr) {
    if (*entry.mnt_fsname == '\0' || *entry.mnt_dir == '\0' || *entry.mnt_type == '\0') {
      continue;
    }
    // Mount's strings copy the fields, which point into the buffer that the next read overwrites.
    mounts.push_back(Mount{entry.mnt_fsname, entry.mnt_dir, entry.mnt_type});
  }
  return mounts;
}

}  // namespace

std::vector<Mount> ParseMounts(std::string_view text) {
  // fmemopen may refuse a size of zero, so an empty text is answered here.
  if (text.empty()) {
    return {};
  }
  std::string copy(text);
  return ReadMounts(UniqueTable(::fmemopen(copy.data(), copy.size(), "r")).get());
}

bool IsPseudoFilesystem(std::string_view type) {
  static const std::set<std::string_view> pseudo = {"autofs",      "binfmt_misc", "bpf",
                                                    "cgroup",      "cgroup2",     "configfs",
                                                    "debugfs",     "devpts",      "devtmpfs",
                                                    "efivarfs",    "fusectl",     "hugetlbfs",
                                                    "mqueue",      "nsfs",        "overlay",
                                                    "proc",        "pstore",      "ramfs",
                                                    "rpc_pipefs",  "securityfs",  "selinuxfs",
                                                    "squashfs",    "sysfs",       "tmpfs",
                                                    "tracefs",     "nfs",         "nfs4",
                                                    "cifs",        "smb3",        "smbfs",
                                                    "9p",          "fuse.sshfs",  "fuse.gvfsd-fuse",
                                                    "fuse.portal", "fuse.lxcfs"};
  return pseudo.count(type) > 0;
}

platform::DriveMap DriveMapForMounts(const std::vector<Mount>& mounts) {
  platform::DriveMap drives;
  drives.Map('Z', "/");
  // Device numbers that need no further letter. The one of "/" goes in first, so a bind mount of
  // part of it gets none.
  std::set<dev_t> mapped;
  struct stat info {};
  if (::stat("/", &info) == 0)
    mapped.insert(info.st_dev);
  char letter = 'C';
  for (const Mount& mount : mounts) {
    if (letter > 'Y')
      break;
    // Filtering by type before the stat() below keeps it away from network mounts, where it could
    // block on a server that does not answer.
    if (IsPseudoFilesystem(mount.type) || mount.mountPoint.empty() ||
        mount.mountPoint.front() != '/') {
      continue;
    }
    if (::stat(mount.mountPoint.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
      continue;
    // insert() reports false for a device seen before. The letter moves on only when one is given,
    // so skipped mounts leave no gaps: separate disks on /home and /data become C and D even with
    // proc listed between them.
    if (!mapped.insert(info.st_dev).second)
      continue;
    drives.Map(letter++, mount.mountPoint);
  }
  return drives;
}

platform::DriveMap HostDriveMap() {
  return DriveMapForMounts(ReadMounts(UniqueTable(::setmntent("/proc/self/mounts", "r")).get()));
}

}  // namespace quorrel
