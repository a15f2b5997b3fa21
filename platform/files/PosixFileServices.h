#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/DriveMap.h"
#include "platform/files/DrivePathResolver.h"
#include "platform/files/FileServices.h"
#include "platform/files/FolderListings.h"

namespace platform {

// The file services on a POSIX host, over a drive map. Drive paths, the current drive and
// the current directories are DrivePathResolver's; this class does the file operations.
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
  std::int32_t FileLenWithJournals(std::string_view path) override;
  void FileCopy(std::string_view source, std::string_view destination) override;
  void Rename(std::string_view oldPath, std::string_view newPath) override;
  void Kill(std::string_view path) override;
  bool Exists(std::string_view path) override;
  FileStatus Status(std::string_view path) override;
  std::vector<FileStatus> Statuses(std::span<const std::string> paths) override;

  // Free bytes for the user (statvfs f_bavail * f_frsize) on the filesystem that holds the
  // current drive's directory, capped at 2,147,483,647. 68 when that directory is gone, 70
  // when it may not be read, else 75; the description names the drive and the reason.
  std::int32_t DiskSpaceFree() override;
  // As above, for the nearest existing folder on `path`; 68 when not even the drive's
  // directory exists.
  std::int32_t DiskSpaceFree(std::string_view path) override;

  std::filesystem::path HostPath(std::string_view drivePath) override;
  std::string DrivePath(const std::filesystem::path& hostPath) override;

  const DriveMap& Drives() const { return paths_.Drives(); }

 private:
  using Resolved = DrivePathResolver::Resolved;

  // The status of the existing regular file `path`, links followed: 53 when missing, 75 for a
  // directory, a named pipe, a socket or a device, the description saying which.
  struct stat StatFile(const Resolved& path) const;
  // As Status, the folders on the way read through `listings` when given.
  FileStatus StatusOf(std::string_view path, FolderListings* listings) const;
  // Syncs the directory `host` (`drive` in drive form). When `done` is given, it says what
  // has already taken effect ("Q:\a.mdb was renamed"), and a failure says so.
  void SyncDirectory(const std::filesystem::path& host, const std::string& drive,
                     const std::string& done = {}) const;

  DrivePathResolver paths_;
};

}  // namespace platform
