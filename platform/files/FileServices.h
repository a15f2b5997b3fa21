#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/FileStatus.h"

namespace platform {

// The operating system's file services as the program sees them: drive paths such as
// "C:\data\sales.mdb", a current drive with a current directory per drive, and the few file
// operations the program uses. Every failure throws platform::Error with the number the
// platform gives it (ErrorNumber.h); nothing is changed on disk by an operation that fails
// before it starts its work.
//
// Paths: "\" and "/" both separate; repeated separators count as one; every component is
// matched without regard to letter case against the entries that exist ("Files.MDB" names
// "Files.mdb"), also for a destination that is to be created or replaced. A path without a
// drive is taken relative to the current drive, one without a leading separator relative to
// that drive's current directory.
//
// A database can be several files: NAME with "NAME-wal" or "NAME-journal" beside it. Copy,
// rename and delete of NAME carry those siblings along ("-shm" is rebuilt by the engine and
// is never copied), so that no operation leaves a database without its journal or pairs a
// journal with another file.
//
// Failures to reach a file: FileLen, FileLenWithJournals, FileCopy, Rename, Kill, Exists and
// Status raise 53 for a name that does not exist, also when a folder on its way is missing,
// and 75 for a refused permission, a read-only filesystem, a name that is not a regular file
// where one is read, a name too long, a path through a file and a drive letter that is not
// mapped; the description says which. An I/O error (57), a full disk (61), an existing name
// (58) and an overflow (6) keep their own numbers.
class FileServices {
 public:
  virtual ~FileServices() = default;

  // The current directory of the current drive, in drive form ("Z:\home"). Its first two
  // characters are the drive letter and a colon.
  virtual std::string CurDir() = 0;
  // Makes the drive named by `spec` current: its first character is the letter, in either
  // case; "C", "c:" and "C:\x" all name drive C. A spec that names no mapped drive (empty,
  // "\:", "1:") raises 68 (device unavailable) and leaves the current drive as it was.
  virtual void ChDrive(std::string_view spec) = 0;
  // Makes `path` the current directory of its drive (the current drive stays as it is).
  // 76 when it is no directory.
  virtual void ChDir(std::string_view path) = 0;

  // Length in bytes: 53 when missing, 75 for a directory, a named pipe, a socket or a device
  // (looked at with stat, never opened, so nothing blocks), 6 when over 2,147,483,647.
  virtual std::int32_t FileLen(std::string_view path) = 0;
  // The length of the file together with its "-wal" and "-journal" siblings, the bytes that
  // FileCopy moves: 53 when the file is missing, 75 as FileLen, 6 when the sum is over
  // 2,147,483,647.
  virtual std::int32_t FileLenWithJournals(std::string_view path) = 0;
  // Copies `source` to `destination`, replacing an existing file there, keeping the
  // source's permission bits; the copy is on disk (synced) before this returns. A source
  // that is not a regular file is refused (75) before a byte is read, without blocking.
  virtual void FileCopy(std::string_view source, std::string_view destination) = 0;
  // Renames; never overwrites: 58 when `newPath` exists. The directory is synced.
  virtual void Rename(std::string_view oldPath, std::string_view newPath) = 0;
  // Deletes a file: 53 when missing. The directory is synced.
  virtual void Kill(std::string_view path) = 0;
  // Whether a file or directory of that name exists (by stat; never opens it).
  virtual bool Exists(std::string_view path) = 0;
  // What the name is, by lstat (never opened, a link not followed); a missing name or a
  // missing folder on its way is Kind::kMissing. Raises only when the name cannot be
  // looked at (a folder on the way that may not be searched, an unmapped drive).
  virtual FileStatus Status(std::string_view path) = 0;
  // Status of each of `paths`, in their order: what looking at the names one after the other
  // gives, except that a folder is listed at most once for the names not on disk as spelled,
  // so the answers are those of one moment as far as that listing goes. Raises as Status, for
  // the first name that raises.
  virtual std::vector<FileStatus> Statuses(std::span<const std::string> paths) = 0;

  // Free bytes available to the user on the current drive, capped at 2,147,483,647.
  virtual std::int32_t DiskSpaceFree() = 0;
  // Free bytes available to the user on the filesystem that holds the folder of `path`: the
  // nearest folder on the path that exists (the path itself when it is one), since a drive can
  // span several filesystems. Capped at 2,147,483,647; 75 for an unmapped drive.
  virtual std::int32_t DiskSpaceFree(std::string_view path) = 0;

  // The host path for a drive path, components resolved as above; the last component may
  // name an entry that does not exist yet. 75 for an unmapped drive, 52 for an empty path.
  virtual std::filesystem::path HostPath(std::string_view drivePath) = 0;
  // The drive form of a host path (the longest mapped prefix wins); 76 when no drive maps it.
  virtual std::string DrivePath(const std::filesystem::path& hostPath) = 0;
};

// The process's file services. Start-up installs the real ones; tests install their own.
FileServices& Files();

// Installs `services` as the process's file services for the life of this object, then
// puts the previous ones back. Not thread-safe: the program has one thread.
class ScopedFileServices {
 public:
  explicit ScopedFileServices(FileServices& services);
  ~ScopedFileServices();
  ScopedFileServices(const ScopedFileServices&) = delete;
  ScopedFileServices& operator=(const ScopedFileServices&) = delete;

 private:
  FileServices* previous_;
};

}  // namespace platform
