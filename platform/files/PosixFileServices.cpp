#include "platform/files/PosixFileServices.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <limits>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/core/Error.h"
#include "platform/core/ErrorNumber.h"
#include "platform/files/ErrorFromErrno.h"
#include "platform/files/HostIo.h"
#include "platform/files/PendingFiles.h"
#include "platform/files/UniqueFd.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// The journals that are part of a database NAME: they travel with it.
constexpr std::array<const char*, 2> kJournalSuffixes = {"-wal", "-journal"};
// The WAL index, rebuilt by the engine from the WAL: never copied or moved, only removed when
// its database is replaced or deleted.
constexpr const char* kIndexSuffix = "-shm";

fs::path WithSuffix(const fs::path& path, const char* suffix) {
  return fs::path(path.native() + suffix);
}

// What a name that is not a regular file is, for a description ("Q:\x is a named pipe, not a
// file"); nullptr for a regular file.
const char* NotAFile(mode_t mode) {
  if (S_ISREG(mode)) {
    return nullptr;
  }
  if (S_ISDIR(mode)) {
    return "is a directory, not a file";
  }
  if (S_ISFIFO(mode)) {
    return "is a named pipe, not a file";
  }
  if (S_ISSOCK(mode)) {
    return "is a socket, not a file";
  }
  if (S_ISCHR(mode) || S_ISBLK(mode)) {
    return "is a device, not a file";
  }
  return "is not a regular file";
}

Error NotAFileError(const std::string& drive, const char* what) {
  return Error(err::kPathFileAccess,
               StandardDescription(err::kPathFileAccess) + ": " + drive + " " + what);
}

// 75 unless every sibling of the file `host` (its "-journal", the longest) can be named in its
// folder: a database whose journal cannot exist cannot be carried, written or cleaned up.
void RequireSiblingNames(const fs::path& host, const std::string& drive) {
  const std::size_t longest = std::char_traits<char>::length("-journal");
  long limit = ::pathconf(host.parent_path().c_str(), _PC_NAME_MAX);
  if (limit <= 0) {
    limit = NAME_MAX;
  }
  if (host.filename().native().size() + longest > static_cast<std::size_t>(limit)) {
    throw Error(err::kPathFileAccess, StandardDescription(err::kPathFileAccess) + ": " + drive +
                                          " (the name is too long to form the name of its "
                                          "journal, " +
                                          std::to_string(limit) + " characters at most)");
  }
}

bool IsPresent(const fs::path& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0;
}

// The error for a directory sync that failed with `errnum` after a change that took effect on
// disk (`done`, "Q:\a.mdb was renamed"): the number of the host's failure, and a
// description that says the change was made, lest the caller take it for not done.
Error NotDurable(int errnum, const std::string& done) {
  // Never "file not found": the change was made, only its durability is in doubt.
  const Error mapped = ErrorFromErrno(errnum == ENOENT ? EIO : errnum, "");
  return Error(mapped.Number(), StandardDescription(mapped.Number()) + ": " + done +
                                    ", but the change could not be made durable (" +
                                    std::generic_category().message(errnum) + ")");
}

// Removes `path` if it is there; ENOENT is no failure.
// True when there was a file to remove.
bool RemoveIfPresent(const fs::path& path, const std::string& drive) {
  const int error = host::Unlink(path);
  if (error != 0 && error != ENOENT) {
    throw AccessErrorFromErrno(error, drive);
  }
  return error == 0;
}

// Copies the regular file `source` into a new hidden file in `directory`, with the source's
// permission bits, synced; registers it with `pending` and returns its name. Errors name
// `sourceDrive` for the source's opening, `destinationDrive` for everything else.
fs::path CopyToTemporary(const fs::path& source, const std::string& sourceDrive,
                         const fs::path& directory, const std::string& destinationDrive,
                         PendingFiles& pending) {
  // O_NONBLOCK: should the name have become a named pipe since it was looked at, the open
  // returns at once and fstat below refuses it; for a regular file the flag changes nothing.
  UniqueFd from(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!from.Valid()) {
    throw AccessErrorFromErrno(errno, sourceDrive);
  }
  struct stat status {};
  if (::fstat(from.Get(), &status) != 0) {
    throw AccessErrorFromErrno(errno, sourceDrive);
  }
  if (const char* what = NotAFile(status.st_mode)) {
    throw NotAFileError(sourceDrive, what);
  }

  UniqueFd to;
  fs::path name;
  if (const int error = host::CreateTemporary(directory, ".quorrel-copy-", 0600, to, name)) {
    throw AccessErrorFromErrno(error, destinationDrive);
  }
  pending.Add(name);
  if (::fchmod(to.Get(), status.st_mode & 0777) != 0) {
    throw AccessErrorFromErrno(errno, destinationDrive);
  }
  if (const int error = host::CopyContents(from.Get(), to.Get(), name)) {
    throw AccessErrorFromErrno(error, destinationDrive);
  }
  if (const int error = host::SyncFile(to.Get(), name)) {
    throw AccessErrorFromErrno(error, destinationDrive);
  }
  if (const int error = to.Close()) {
    throw AccessErrorFromErrno(error, destinationDrive);
  }
  return name;
}

}  // namespace

PosixFileServices::PosixFileServices(DriveMap drives) : paths_(std::move(drives)) {}

struct stat PosixFileServices::StatFile(const Resolved& path) const {
  struct stat status {};
  if (::stat(path.host.c_str(), &status) != 0) {
    paths_.ThrowMissing(path, errno);
  }
  if (const char* what = NotAFile(status.st_mode)) {
    throw NotAFileError(path.drive, what);
  }
  return status;
}

void PosixFileServices::SyncDirectory(const fs::path& host, const std::string& drive,
                                      const std::string& done) const {
  if (int error = host::SyncDirectory(host)) {
    // A directory that cannot be synced is never "file not found": callers go on after a
    // missing file as if its step were done, which a change not yet durable is not.
    if (error == ENOENT)
      error = EIO;
    if (done.empty()) {
      throw AccessErrorFromErrno(error, drive);
    }
    throw NotDurable(error, done);
  }
}

std::string PosixFileServices::CurDir() {
  return paths_.CurDir();
}

void PosixFileServices::ChDrive(std::string_view spec) {
  paths_.ChDrive(spec);
}

void PosixFileServices::ChDir(std::string_view path) {
  paths_.ChDir(path);
}

std::int32_t PosixFileServices::FileLen(std::string_view path) {
  const Resolved file = paths_.Resolve(path);
  const struct stat status = StatFile(file);
  if (status.st_size > std::numeric_limits<std::int32_t>::max()) {
    throw Error(err::kOverflow, "Overflow: " + file.drive + " is longer than 2,147,483,647 bytes");
  }
  return static_cast<std::int32_t>(status.st_size);
}

std::int32_t PosixFileServices::FileLenWithJournals(std::string_view path) {
  const Resolved file = paths_.Resolve(path);
  std::int64_t total = StatFile(file).st_size;
  RequireSiblingNames(file.host, file.drive);
  for (const char* suffix : kJournalSuffixes) {
    const fs::path journal = WithSuffix(file.host, suffix);
    struct stat status {};
    if (::stat(journal.c_str(), &status) != 0) {
      const int error = errno;
      // FileCopy carries along what lstat finds; a dangling link it would fail to open.
      if (error == ENOENT && !IsPresent(journal)) {
        continue;
      }
      throw AccessErrorFromErrno(error, file.drive + suffix);
    }
    if (const char* what = NotAFile(status.st_mode)) {
      throw NotAFileError(file.drive + suffix, what);
    }
    total += status.st_size;
  }
  if (total > std::numeric_limits<std::int32_t>::max()) {
    throw Error(err::kOverflow, "Overflow: " + file.drive + " with its journals is " +
                                    std::to_string(total) + " bytes, more than 2,147,483,647");
  }
  return static_cast<std::int32_t>(total);
}

void PosixFileServices::FileCopy(std::string_view source, std::string_view destination) {
  const Resolved from = paths_.Resolve(source);
  const Resolved to = paths_.Resolve(destination);
  const struct stat sourceStatus = StatFile(from);
  RequireSiblingNames(from.host, from.drive);
  paths_.RequireParentDirectory(to);
  RequireSiblingNames(to.host, to.drive);
  struct stat destinationStatus {};
  if (::stat(to.host.c_str(), &destinationStatus) == 0) {
    if (S_ISDIR(destinationStatus.st_mode)) {
      throw Error(err::kPathFileAccess,
                  "Path/File access error: " + to.drive + " is a directory, not a file");
    }
    if (destinationStatus.st_dev == sourceStatus.st_dev &&
        destinationStatus.st_ino == sourceStatus.st_ino) {
      throw Error(err::kPathFileAccess,
                  "Path/File access error: " + to.drive + " is the source file itself");
    }
  } else if (errno != ENOENT) {
    throw AccessErrorFromErrno(errno, to.drive);
  }

  struct Part {
    fs::path source;
    std::string sourceDrive;
    fs::path destination;
    std::string destinationDrive;
    fs::path temporary;
  };
  std::vector<Part> parts{{from.host, from.drive, to.host, to.drive, {}}};
  for (const char* suffix : kJournalSuffixes) {
    const fs::path journal = WithSuffix(from.host, suffix);
    if (IsPresent(journal)) {
      parts.push_back(
          {journal, from.drive + suffix, WithSuffix(to.host, suffix), to.drive + suffix, {}});
    }
  }

  // Every part is first copied in full to a hidden name beside the destination, so that a
  // copy that fails (a full disk, say) changes nothing but those names, which `pending`
  // removes. Then, in this order:
  //   1. the destination's own journals and WAL index go: they belong to the file that is
  //      being replaced, and must never be found beside the copy;
  //   2. the copy of the file takes the destination's name (replacing it atomically);
  //   3. the copies of the source's journals take their names beside it.
  // The directory is synced after each step that changed it, so that a crash keeps them in
  // order. After a crash between two steps the destination is at worst a file without its
  // journal (for a WAL: a consistent file that lacks the latest transactions, which the
  // untouched source still holds), never a file next to a journal of another database.
  PendingFiles pending;
  const fs::path directory = to.HostParent();
  for (auto& part : parts) {
    part.temporary =
        CopyToTemporary(part.source, part.sourceDrive, directory, part.destinationDrive, pending);
  }
  bool removed = false;
  for (const char* suffix : kJournalSuffixes) {
    removed = RemoveIfPresent(WithSuffix(to.host, suffix), to.drive + suffix) || removed;
  }
  removed = RemoveIfPresent(WithSuffix(to.host, kIndexSuffix), to.drive + kIndexSuffix) || removed;
  // Only a removal needs to be on disk before the renames. The hidden copies' own entries
  // need not be: after a crash a hidden copy is either there, to be cleared away, or not.
  if (removed) {
    SyncDirectory(directory, to.DriveParent());
  }
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const Part& part = parts[i];
    if (const int error = host::Rename(part.temporary, part.destination)) {
      throw AccessErrorFromErrno(error, part.destinationDrive);
    }
    pending.Forget(part.temporary);
    if (i == 0 || i + 1 == parts.size()) {
      SyncDirectory(directory, to.DriveParent(), part.destinationDrive + " was copied");
    }
  }
}

void PosixFileServices::Rename(std::string_view oldPath, std::string_view newPath) {
  const Resolved from = paths_.Resolve(oldPath);
  const Resolved to = paths_.Resolve(newPath);
  struct stat fromStatus {};
  if (::lstat(from.host.c_str(), &fromStatus) != 0) {
    paths_.ThrowMissing(from, errno);
  }
  if (from.components.empty()) {
    throw Error(err::kPathFileAccess,
                "Path/File access error: " + from.drive + " is the root of a drive");
  }
  paths_.RequireParentDirectory(to);

  fs::path target = to.host;
  std::string targetDrive = to.drive;
  if (to.host == from.host) {
    // The new name matches the old entry without regard to case: only a new spelling of the
    // same name is a rename, the same spelling names an existing file.
    if (to.requestedName == from.components.back()) {
      throw Error(err::kFileAlreadyExists, "File already exists: " + to.drive);
    }
    target = to.HostParent() / to.requestedName;
    targetDrive = to.DriveParent();
    if (targetDrive.back() != '\\') {
      targetDrive += '\\';
    }
    targetDrive += to.requestedName;
  } else if (IsPresent(to.host)) {
    throw Error(err::kFileAlreadyExists, "File already exists: " + to.drive);
  }

  RequireSiblingNames(from.host, from.drive);
  RequireSiblingNames(target, targetDrive);

  struct Move {
    fs::path from;
    fs::path to;
    std::string toDrive;
  };
  std::vector<Move> moves;
  for (const char* suffix : kJournalSuffixes) {
    const fs::path journal = WithSuffix(from.host, suffix);
    const fs::path targetJournal = WithSuffix(target, suffix);
    // A journal already under the new name would be paired with the renamed file: refused,
    // whether or not the old name has a journal of its own.
    struct stat existing {};
    struct stat own {};
    if (::lstat(targetJournal.c_str(), &existing) == 0 &&
        !(::lstat(journal.c_str(), &own) == 0 && own.st_ino == existing.st_ino &&
          own.st_dev == existing.st_dev)) {
      throw Error(err::kFileAlreadyExists, "File already exists: " + targetDrive + suffix);
    }
    if (IsPresent(journal)) {
      moves.push_back({journal, targetJournal, targetDrive + suffix});
    }
  }
  moves.push_back({from.host, target, targetDrive});

  // The journals move first and the file last, each directory synced in between. A crash
  // between the steps leaves the old name with the file alone (consistent for a WAL, without
  // its latest transactions) and the journal under the new name, where these services refuse
  // to move any file onto it (above). Moving the file first would leave the journal orphaned
  // under the old name, which is the very name a maintenance run gives to another file next.
  const fs::path fromDirectory = from.HostParent();
  const fs::path toDirectory = to.HostParent();
  // 0, or the errno of the first directory that could not be synced, named in `failed`.
  auto syncBoth = [&](std::string& failed) {
    if (const int error = host::SyncDirectory(toDirectory)) {
      failed = to.DriveParent();
      return error;
    }
    if (fromDirectory != toDirectory) {
      if (const int error = host::SyncDirectory(fromDirectory)) {
        failed = from.DriveParent();
        return error;
      }
    }
    return 0;
  };
  // Puts back the first `moved` moves, so that the file keeps its journals under its old name.
  auto putBack = [&](std::size_t moved) {
    for (std::size_t j = moved; j-- > 0;) {
      host::RenameNoReplace(moves[j].to, moves[j].from);
    }
  };
  std::string failedDirectory;
  for (std::size_t i = 0; i < moves.size(); ++i) {
    if (i + 1 == moves.size() && i > 0) {
      if (const int error = syncBoth(failedDirectory)) {
        putBack(i);
        throw AccessErrorFromErrno(error, failedDirectory);
      }
    }
    if (const int error = host::RenameNoReplace(moves[i].from, moves[i].to)) {
      putBack(i);
      if (error == EXDEV) {
        throw Error(err::kPathFileAccess,
                    "Path/File access error: " + moves[i].toDrive + " is on another device");
      }
      throw AccessErrorFromErrno(
          error, error == EEXIST ? moves[i].toDrive : from.drive + " to " + moves[i].toDrive);
    }
  }
  if (const int error = syncBoth(failedDirectory)) {
    throw NotDurable(error, from.drive + " was renamed");
  }
}

void PosixFileServices::Kill(std::string_view path) {
  const Resolved file = paths_.Resolve(path);
  struct stat status {};
  if (::lstat(file.host.c_str(), &status) != 0) {
    paths_.ThrowMissing(file, errno);
  }
  if (S_ISDIR(status.st_mode)) {
    throw Error(err::kPathFileAccess,
                "Path/File access error: " + file.drive + " is a directory, not a file");
  }
  RequireSiblingNames(file.host, file.drive);
  // Journals first, file last: a crash in between leaves the file without its journal, never
  // a journal without its file, which the next file to take the name would be paired with.
  const fs::path directory = file.HostParent();
  bool removedJournal = false;
  for (const char* suffix : kJournalSuffixes) {
    const fs::path journal = WithSuffix(file.host, suffix);
    if (!IsPresent(journal)) {
      continue;
    }
    RemoveIfPresent(journal, file.drive + suffix);
    removedJournal = true;
  }
  if (removedJournal) {
    SyncDirectory(directory, file.DriveParent());
  }
  if (const int error = host::Unlink(file.host)) {
    throw AccessErrorFromErrno(error, file.drive);
  }
  RemoveIfPresent(WithSuffix(file.host, kIndexSuffix), file.drive + kIndexSuffix);
  SyncDirectory(directory, file.DriveParent(), file.drive + " was deleted");
}

bool PosixFileServices::Exists(std::string_view path) {
  const Resolved entry = paths_.Resolve(path);
  struct stat status {};
  if (::stat(entry.host.c_str(), &status) == 0) {
    return true;
  }
  if (errno == ENOENT || errno == ENOTDIR) {
    return false;
  }
  throw AccessErrorFromErrno(errno, entry.drive);
}

FileStatus PosixFileServices::Status(std::string_view path) {
  return StatusOf(path, nullptr);
}

std::vector<FileStatus> PosixFileServices::Statuses(std::span<const std::string> paths) {
  FolderListings listings;
  std::vector<FileStatus> statuses;
  statuses.reserve(paths.size());
  for (const std::string& path : paths) {
    statuses.push_back(StatusOf(path, &listings));
  }
  return statuses;
}

FileStatus PosixFileServices::StatusOf(std::string_view path, FolderListings* listings) const {
  const Resolved entry = paths_.Resolve(path, listings);
  FileStatus result;
  result.diskName = entry.drive;
  struct stat status {};
  if (::lstat(entry.host.c_str(), &status) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) {
      return result;
    }
    throw AccessErrorFromErrno(errno, entry.drive);
  }
  using Kind = FileStatus::Kind;
  if (S_ISREG(status.st_mode)) {
    result.kind = Kind::kRegular;
  } else if (S_ISDIR(status.st_mode)) {
    result.kind = Kind::kDirectory;
  } else if (S_ISLNK(status.st_mode)) {
    result.kind = Kind::kSymbolicLink;
  } else if (S_ISFIFO(status.st_mode)) {
    result.kind = Kind::kNamedPipe;
  } else if (S_ISSOCK(status.st_mode)) {
    result.kind = Kind::kSocket;
  } else if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode)) {
    result.kind = Kind::kDevice;
  } else {
    result.kind = Kind::kOther;
  }
  result.device = static_cast<std::uint64_t>(status.st_dev);
  result.inode = static_cast<std::uint64_t>(status.st_ino);
  result.size = static_cast<std::int64_t>(status.st_size);
  return result;
}

std::int32_t PosixFileServices::DiskSpaceFree() {
  const char letter = paths_.CurrentDrive();
  const std::string drive{letter, ':'};
  struct statvfs status {};
  if (::statvfs(paths_.Drives().Root(letter).c_str(), &status) != 0) {
    const int error = errno;
    const std::string reason = std::generic_category().message(error);
    if (error == ENOENT || error == ENOTDIR) {
      throw Error(err::kDeviceUnavailable, "Device unavailable: the directory of drive " + drive +
                                               " is missing (" + reason + ")");
    }
    const std::int32_t number = error == EACCES ? err::kPermissionDenied : err::kPathFileAccess;
    throw Error(number, StandardDescription(number) + ": free space of drive " + drive +
                            " unknown (" + reason + ")");
  }
  return host::CappedFreeBytes(status.f_bavail, status.f_frsize);
}

std::int32_t PosixFileServices::DiskSpaceFree(std::string_view path) {
  const Resolved resolved = paths_.Resolve(path);
  // The nearest folder on the path that exists; the drive's directory is the last one tried.
  std::vector<std::string> components = resolved.components;
  for (;;) {
    const fs::path folder = paths_.HostForm(resolved.letter, components);
    struct stat status {};
    if (::stat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
      struct statvfs space {};
      if (::statvfs(folder.c_str(), &space) != 0) {
        const int error = errno;
        const std::int32_t number = error == EACCES ? err::kPermissionDenied : err::kPathFileAccess;
        throw Error(number, StandardDescription(number) + ": free space of " +
                                paths_.DriveForm(resolved.letter, components) + " unknown (" +
                                std::generic_category().message(error) + ")");
      }
      return host::CappedFreeBytes(space.f_bavail, space.f_frsize);
    }
    if (components.empty()) {
      throw Error(err::kDeviceUnavailable, "Device unavailable: the directory of drive " +
                                               std::string{resolved.letter, ':'} + " is missing");
    }
    components.pop_back();
  }
}

fs::path PosixFileServices::HostPath(std::string_view drivePath) {
  return paths_.Resolve(drivePath).host;
}

std::string PosixFileServices::DrivePath(const fs::path& hostPath) {
  return paths_.DrivePath(hostPath);
}

}  // namespace platform
