#include "platform/files/PosixFileServices.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <QString>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <limits>
#include <memory>
#include <optional>
#include <system_error>
#include <utility>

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

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}
bool IsLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
char Upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

fs::path WithSuffix(const fs::path& path, const char* suffix) {
  return fs::path(path.native() + suffix);
}

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};
using UniqueDir = std::unique_ptr<DIR, DirCloser>;

// The name under which `name` exists in `directory`: `name` itself when an entry of exactly
// that name exists, else the entry that matches it without regard to letter case (Unicode
// case folding); of several such entries the first in byte order. Empty when none matches or
// the directory cannot be read.
std::optional<std::string> FindEntry(const fs::path& directory, const std::string& name) {
  struct stat status {};
  if (::lstat((directory / name).c_str(), &status) == 0) {
    return name;
  }
  if (errno != ENOENT) {
    return std::nullopt;
  }
  UniqueDir dir(::opendir(directory.c_str()));
  if (!dir) {
    return std::nullopt;
  }
  const QString wanted = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
  std::optional<std::string> found;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string_view entryName(entry->d_name);
    if (entryName == "." || entryName == "..") {
      continue;
    }
    const QString candidate =
        QString::fromUtf8(entryName.data(), static_cast<qsizetype>(entryName.size()));
    if (candidate.compare(wanted, Qt::CaseInsensitive) != 0) {
      continue;
    }
    if (!found || entryName < *found) {
      found = std::string(entryName);
    }
  }
  return found;
}

bool IsPresent(const fs::path& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0;
}

// The error for a directory sync that failed with `errnum` after a change that took effect on
// disk (`done`, "Q:\a.mdb was renamed"): the number of the host's failure, and a
// description that says the change was made, lest the caller take it for not done.
Error NotDurable(int errnum, const std::string& done) {
  const Error mapped = ErrorFromErrno(errnum, "");
  return Error(mapped.Number(), StandardDescription(mapped.Number()) + ": " + done +
                                    ", but the change could not be made durable (" +
                                    std::generic_category().message(errnum) + ")");
}

// Removes `path` if it is there; ENOENT is no failure.
void RemoveIfPresent(const fs::path& path, const std::string& drive) {
  if (const int error = host::Unlink(path); error != 0 && error != ENOENT) {
    throw ErrorFromErrno(error, drive);
  }
}

// Copies the regular file `source` into a new hidden file in `directory`, with the source's
// permission bits, synced; registers it with `pending` and returns its name. Errors name
// `sourceDrive` for the source's opening, `destinationDrive` for everything else.
fs::path CopyToTemporary(const fs::path& source, const std::string& sourceDrive,
                         const fs::path& directory, const std::string& destinationDrive,
                         PendingFiles& pending) {
  UniqueFd from(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  if (!from.Valid()) {
    throw ErrorFromErrno(errno, sourceDrive);
  }
  struct stat status {};
  if (::fstat(from.Get(), &status) != 0) {
    throw ErrorFromErrno(errno, sourceDrive);
  }
  if (!S_ISREG(status.st_mode)) {
    throw ErrorFromErrno(EISDIR, sourceDrive);
  }

  UniqueFd to;
  fs::path name;
  if (const int error = host::CreateTemporary(directory, ".quorrel-copy-", 0600, to, name)) {
    throw ErrorFromErrno(error, destinationDrive);
  }
  pending.Add(name);
  if (::fchmod(to.Get(), status.st_mode & 0777) != 0) {
    throw ErrorFromErrno(errno, destinationDrive);
  }
  if (const int error = host::CopyContents(from.Get(), to.Get(), name)) {
    throw ErrorFromErrno(error, destinationDrive);
  }
  if (const int error = host::SyncFile(to.Get(), name)) {
    throw ErrorFromErrno(error, destinationDrive);
  }
  if (const int error = to.Close()) {
    throw ErrorFromErrno(error, destinationDrive);
  }
  return name;
}

}  // namespace

fs::path PosixFileServices::Resolved::HostParent() const {
  return components.empty() ? host : host.parent_path();
}

std::string PosixFileServices::Resolved::DriveParent() const {
  if (components.empty()) {
    return drive;
  }
  const std::size_t cut = drive.rfind('\\');
  return cut <= 2 ? drive.substr(0, 3) : drive.substr(0, cut);
}

PosixFileServices::PosixFileServices(DriveMap drives) : drives_(std::move(drives)) {
  if (drives_.Empty()) {
    throw Error(err::kDeviceUnavailable, "Device unavailable: no drive is mapped");
  }
  for (char letter : drives_.Letters())
    currentDirectories_[letter] = {};
  currentDrive_ = drives_.Letters().front();
  std::error_code error;
  const fs::path cwd = fs::current_path(error);
  if (error) {
    return;
  }
  if (const auto location = drives_.Locate(cwd)) {
    currentDrive_ = location->letter;
    auto& components = currentDirectories_[currentDrive_];
    for (const auto& part : location->relative) {
      components.push_back(part.string());
    }
  }
}

std::string PosixFileServices::DriveForm(char letter,
                                         const std::vector<std::string>& components) const {
  std::string drive{letter, ':', '\\'};
  for (std::size_t i = 0; i < components.size(); ++i) {
    if (i > 0) {
      drive += '\\';
    }
    drive += components[i];
  }
  return drive;
}

fs::path PosixFileServices::HostForm(char letter,
                                     const std::vector<std::string>& components) const {
  fs::path host = drives_.Root(letter);
  for (const auto& part : components) {
    host /= part;
  }
  return host;
}

PosixFileServices::Resolved PosixFileServices::Resolve(std::string_view drivePath) const {
  if (drivePath.empty()) {
    throw Error(err::kBadFileName, "Bad file name or number: the path is empty");
  }
  if (drivePath.find('\0') != std::string_view::npos) {
    throw Error(err::kBadFileName, "Bad file name or number: the path holds a NUL character");
  }
  Resolved resolved;
  resolved.letter = currentDrive_;
  std::string_view rest = drivePath;
  if (drivePath.size() >= 2 && drivePath[1] == ':') {
    if (!IsLetter(drivePath[0]) || !drives_.IsMapped(drivePath[0])) {
      throw Error(err::kDeviceUnavailable, "Device unavailable: " + std::string(drivePath) +
                                               " (drive " + std::string(drivePath.substr(0, 2)) +
                                               " is not mapped)");
    }
    resolved.letter = Upper(drivePath[0]);
    rest.remove_prefix(2);
  }
  std::vector<std::string> components;
  if (rest.empty() || !IsSeparator(rest.front())) {
    components = currentDirectories_.at(resolved.letter);
  }
  while (!rest.empty()) {
    std::size_t end = 0;
    while (end < rest.size() && !IsSeparator(rest[end])) {
      ++end;
    }
    const std::string_view part = rest.substr(0, end);
    rest.remove_prefix(end < rest.size() ? end + 1 : end);
    if (part.empty() || part == ".") {
      continue;
    }
    if (part == "..") {
      // Above the root is the root, as on the platform the program was written for.
      if (!components.empty()) {
        components.pop_back();
      }
      continue;
    }
    components.emplace_back(part);
  }
  if (!components.empty()) {
    resolved.requestedName = components.back();
  }

  resolved.host = drives_.Root(resolved.letter);
  bool onDisk = true;
  for (auto& part : components) {
    if (onDisk) {
      if (auto found = FindEntry(resolved.host, part)) {
        part = std::move(*found);
      } else {
        onDisk = false;
      }
    }
    resolved.host /= part;
  }
  resolved.components = std::move(components);
  resolved.drive = DriveForm(resolved.letter, resolved.components);
  return resolved;
}

void PosixFileServices::ThrowMissing(const Resolved& path, int errnum) const {
  if (errnum != ENOENT && errnum != ENOTDIR) {
    throw ErrorFromErrno(errnum, path.drive);
  }
  struct stat parent {};
  if (!path.components.empty() && ::stat(path.HostParent().c_str(), &parent) == 0 &&
      S_ISDIR(parent.st_mode)) {
    throw ErrorFromErrno(ENOENT, path.drive);
  }
  throw Error(err::kPathNotFound, "Path not found: " + path.drive);
}

struct stat PosixFileServices::StatFile(const Resolved& path) const {
  struct stat status {};
  if (::stat(path.host.c_str(), &status) != 0) {
    ThrowMissing(path, errno);
  }
  if (S_ISDIR(status.st_mode)) {
    throw Error(err::kPathFileAccess, "Path/File access error: " + path.drive + " is a directory");
  }
  return status;
}

void PosixFileServices::RequireParentDirectory(const Resolved& path) const {
  struct stat parent {};
  if (path.components.empty()) {
    throw Error(err::kPathFileAccess,
                "Path/File access error: " + path.drive + " is the root of a drive");
  }
  if (::stat(path.HostParent().c_str(), &parent) != 0) {
    if (errno != ENOENT && errno != ENOTDIR) {
      throw ErrorFromErrno(errno, path.DriveParent());
    }
    throw Error(err::kPathNotFound, "Path not found: " + path.drive);
  }
  if (!S_ISDIR(parent.st_mode)) {
    throw Error(err::kPathNotFound, "Path not found: " + path.drive);
  }
}

void PosixFileServices::SyncDirectory(const fs::path& host, const std::string& drive,
                                      const std::string& done) const {
  if (const int error = host::SyncDirectory(host)) {
    if (done.empty()) {
      throw ErrorFromErrno(error, drive);
    }
    throw NotDurable(error, done);
  }
}

std::string PosixFileServices::CurDir() {
  return DriveForm(currentDrive_, currentDirectories_.at(currentDrive_));
}

void PosixFileServices::ChDrive(std::string_view spec) {
  if (spec.empty() || !IsLetter(spec.front()) || !drives_.IsMapped(spec.front())) {
    throw Error(err::kDeviceUnavailable,
                "Device unavailable: \"" + std::string(spec) + "\" names no mapped drive");
  }
  currentDrive_ = Upper(spec.front());
}

void PosixFileServices::ChDir(std::string_view path) {
  const Resolved directory = Resolve(path);
  struct stat status {};
  if (::stat(directory.host.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
    throw Error(err::kPathNotFound, "Path not found: " + directory.drive);
  }
  currentDirectories_[directory.letter] = directory.components;
}

std::int32_t PosixFileServices::FileLen(std::string_view path) {
  const Resolved file = Resolve(path);
  const struct stat status = StatFile(file);
  if (status.st_size > std::numeric_limits<std::int32_t>::max()) {
    throw Error(err::kOverflow, "Overflow: " + file.drive + " is longer than 2,147,483,647 bytes");
  }
  return static_cast<std::int32_t>(status.st_size);
}

void PosixFileServices::FileCopy(std::string_view source, std::string_view destination) {
  const Resolved from = Resolve(source);
  const Resolved to = Resolve(destination);
  const struct stat sourceStatus = StatFile(from);
  RequireParentDirectory(to);
  struct stat destinationStatus {};
  if (::stat(to.host.c_str(), &destinationStatus) == 0) {
    if (S_ISDIR(destinationStatus.st_mode)) {
      throw Error(err::kPathFileAccess, "Path/File access error: " + to.drive + " is a directory");
    }
    if (destinationStatus.st_dev == sourceStatus.st_dev &&
        destinationStatus.st_ino == sourceStatus.st_ino) {
      throw Error(err::kPathFileAccess,
                  "Path/File access error: " + to.drive + " is the source file itself");
    }
  } else if (errno != ENOENT) {
    throw ErrorFromErrno(errno, to.drive);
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
  // The directory is synced after each step, so that a crash keeps them in order. After a
  // crash between two steps the destination is at worst a file without its journal (for a
  // WAL: a consistent file that lacks the latest transactions, which the untouched source
  // still holds), never a file next to a journal of another database.
  PendingFiles pending;
  const fs::path directory = to.HostParent();
  for (auto& part : parts) {
    part.temporary =
        CopyToTemporary(part.source, part.sourceDrive, directory, part.destinationDrive, pending);
  }
  for (const char* suffix : kJournalSuffixes) {
    RemoveIfPresent(WithSuffix(to.host, suffix), to.drive + suffix);
  }
  RemoveIfPresent(WithSuffix(to.host, kIndexSuffix), to.drive + kIndexSuffix);
  SyncDirectory(directory, to.DriveParent());
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const Part& part = parts[i];
    if (const int error = host::Rename(part.temporary, part.destination)) {
      throw ErrorFromErrno(error, part.destinationDrive);
    }
    pending.Forget(part.temporary);
    if (i == 0 || i + 1 == parts.size()) {
      SyncDirectory(directory, to.DriveParent(), part.destinationDrive + " was copied");
    }
  }
}

void PosixFileServices::Rename(std::string_view oldPath, std::string_view newPath) {
  const Resolved from = Resolve(oldPath);
  const Resolved to = Resolve(newPath);
  struct stat fromStatus {};
  if (::lstat(from.host.c_str(), &fromStatus) != 0) {
    ThrowMissing(from, errno);
  }
  if (from.components.empty()) {
    throw Error(err::kPathFileAccess,
                "Path/File access error: " + from.drive + " is the root of a drive");
  }
  RequireParentDirectory(to);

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
        throw ErrorFromErrno(error, failedDirectory);
      }
    }
    if (const int error = host::RenameNoReplace(moves[i].from, moves[i].to)) {
      putBack(i);
      if (error == EXDEV) {
        throw Error(err::kPathFileAccess,
                    "Path/File access error: " + moves[i].toDrive + " is on another device");
      }
      throw ErrorFromErrno(
          error, error == EEXIST ? moves[i].toDrive : from.drive + " to " + moves[i].toDrive);
    }
  }
  if (const int error = syncBoth(failedDirectory)) {
    throw NotDurable(error, from.drive + " was renamed");
  }
}

void PosixFileServices::Kill(std::string_view path) {
  const Resolved file = Resolve(path);
  struct stat status {};
  if (::lstat(file.host.c_str(), &status) != 0) {
    ThrowMissing(file, errno);
  }
  if (S_ISDIR(status.st_mode)) {
    throw Error(err::kPathFileAccess, "Path/File access error: " + file.drive + " is a directory");
  }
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
    throw ErrorFromErrno(error, file.drive);
  }
  RemoveIfPresent(WithSuffix(file.host, kIndexSuffix), file.drive + kIndexSuffix);
  SyncDirectory(directory, file.DriveParent(), file.drive + " was deleted");
}

bool PosixFileServices::Exists(std::string_view path) {
  const Resolved entry = Resolve(path);
  struct stat status {};
  if (::stat(entry.host.c_str(), &status) == 0) {
    return true;
  }
  if (errno == ENOENT || errno == ENOTDIR) {
    return false;
  }
  throw ErrorFromErrno(errno, entry.drive);
}

FileStatus PosixFileServices::Status(std::string_view path) {
  const Resolved entry = Resolve(path);
  FileStatus result;
  result.diskName = entry.drive;
  struct stat status {};
  if (::lstat(entry.host.c_str(), &status) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) {
      return result;
    }
    throw ErrorFromErrno(errno, entry.drive);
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
  const std::string drive{currentDrive_, ':'};
  struct statvfs status {};
  if (::statvfs(drives_.Root(currentDrive_).c_str(), &status) != 0) {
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

fs::path PosixFileServices::HostPath(std::string_view drivePath) {
  return Resolve(drivePath).host;
}

std::string PosixFileServices::DrivePath(const fs::path& hostPath) {
  std::error_code error;
  const fs::path absolute = fs::absolute(hostPath, error);
  if (!error) {
    if (auto drive = drives_.ToDrivePath(absolute)) {
      return *drive;
    }
    // Through symbolic links: the real path against the drives' real directories.
    const fs::path real = fs::weakly_canonical(absolute, error);
    if (!error) {
      DriveMap realDrives;
      for (char letter : drives_.Letters()) {
        std::error_code rootError;
        const fs::path root = fs::canonical(drives_.Root(letter), rootError);
        if (!rootError) {
          realDrives.Map(letter, root);
        }
      }
      if (auto drive = realDrives.ToDrivePath(real)) {
        return *drive;
      }
    }
  }
  throw Error(err::kPathNotFound,
              "Path not found: " + hostPath.string() + " is on no mapped drive");
}

}  // namespace platform
