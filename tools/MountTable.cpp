#include "tools/MountTable.h"

#include <sys/stat.h>

#include <fstream>
#include <set>
#include <sstream>

namespace quorrel {
namespace {

// Undoes the kernel's escapes in a mount table field: a backslash and three octal digits.
std::string Unescape(std::string_view field) {
  const auto octal = [field](std::size_t k) { return field[k] >= '0' && field[k] <= '7'; };
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size() && octal(i + 1) && octal(i + 2) && octal(i + 3)) {
      out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                               (field[i + 3] - '0'));
      i += 3;
    } else {
      out += field[i];
    }
  }
  return out;
}

}  // namespace

std::vector<Mount> ParseMounts(std::string_view text) {
  std::vector<Mount> mounts;
  std::istringstream lines{std::string(text)};
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string source;
    std::string mountPoint;
    std::string type;
    if (!(fields >> source >> mountPoint >> type))
      continue;
    mounts.push_back(Mount{Unescape(source), Unescape(mountPoint), type});
  }
  return mounts;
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
  std::set<dev_t> mapped;
  struct stat info {};
  if (::stat("/", &info) == 0)
    mapped.insert(info.st_dev);
  char letter = 'C';
  for (const Mount& mount : mounts) {
    if (letter > 'Y')
      break;
    if (IsPseudoFilesystem(mount.type) || mount.mountPoint.empty() ||
        mount.mountPoint.front() != '/') {
      continue;
    }
    if (::stat(mount.mountPoint.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
      continue;
    if (!mapped.insert(info.st_dev).second)
      continue;
    drives.Map(letter++, mount.mountPoint);
  }
  return drives;
}

platform::DriveMap HostDriveMap() {
  std::ifstream table("/proc/self/mounts");
  std::ostringstream text;
  if (table)
    text << table.rdbuf();
  return DriveMapForMounts(ParseMounts(text.str()));
}

}  // namespace quorrel
