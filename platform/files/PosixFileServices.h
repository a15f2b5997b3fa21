#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/DriveMap.h"
#include "platform/files/FileServices.h"

namespace platform {

// The file services on a POSIX host, over a drive map.
//
// The current drive and the current directory of each drive are held here; the host's
// working directory is read once, by the constructor, and never changed.
//
// Durability: FileCopy syncs every file it writes and then their directory before it
// returns; Rename and Kill sync the directories whose entries they change.
//
// Locks: POSIX drops every lock a process holds on a file as soon as the process closes any
// descriptor to that file. FileLen, Exists, Rename and Kill therefore never open the files
// they name (they use stat, rename and unlink). FileCopy must open its source to read it:
// the caller must not hold an engine connection (and so its locks) on a file being copied.
class PosixFileServices : public FileServices {
 public:
  // Services over `drives`. The current drive and its directory are those of the host's
  // working directory where a drive holds it, else the root of the first mapped drive; every
  // other drive starts at its root. 68 when `drives` maps no letter.
  explicit PosixFileServices(DriveMap drives);

  std::string CurDir() override;
  void ChDrive(std::string_view spec) override;
  void ChDir(std::string_view path) override;

  std::int32_t FileLen(std::string_view path) override;
  void FileCopy(std::string_view source, std::string_view destination) override;
  void Rename(std::string_view oldPath, std::string_view newPath) override;
  void Kill(std::string_view path) override;
  bool Exists(std::string_view path) override;
  FileStatus Status(std::string_view path) override;

  // Free bytes for the user (statvfs f_bavail * f_frsize) on the filesystem that holds the
  // current drive's directory, capped at 2,147,483,647. 68 when that directory is gone, 70
  // when it may not be read, else 75; the description names the drive and the reason.
  std::int32_t DiskSpaceFree() override;

  std::filesystem::path HostPath(std::string_view drivePath) override;
  std::string DrivePath(const std::filesystem::path& hostPath) override;

  const DriveMap& Drives() const { return drives_; }

 private:
  // A drive path taken apart and matched against the disk.
  struct Resolved {
    char letter = 0;
    // Below the drive's directory; each in the spelling found on disk where an entry of that
    // name exists, else as written.
    std::vector<std::string> components;
    // The last component as written, before matching.
    std::string requestedName;
    std::filesystem::path host;
    std::string drive;

    std::filesystem::path HostParent() const;
    std::string DriveParent() const;
  };

  Resolved Resolve(std::string_view drivePath) const;
  std::string DriveForm(char letter, const std::vector<std::string>& components) const;
  std::filesystem::path HostForm(char letter, const std::vector<std::string>& components) const;

  // Raises the error for a failed stat of `path` with `errnum`: for a missing entry 53 when its
  // directory exists and 76 when it does not.
  [[noreturn]] void ThrowMissing(const Resolved& path, int errnum) const;
  // The status of the existing regular file `path`: 53/76 when missing, 75 for a directory.
  struct stat StatFile(const Resolved& path) const;
  // 76 unless the directory that is to hold `path` exists.
  void RequireParentDirectory(const Resolved& path) const;
  // Syncs the directory `host` (`drive` in drive form). When `done` is given, it says what
  // has already taken effect ("Q:\a.mdb was renamed"), and a failure says so.
  void SyncDirectory(const std::filesystem::path& host, const std::string& drive,
                     const std::string& done = {}) const;

  DriveMap drives_;
  char currentDrive_ = 0;
  std::map<char, std::vector<std::string>> currentDirectories_;
};

}  // namespace platform
