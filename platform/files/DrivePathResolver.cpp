/*
 * Turns drive paths into host paths by splitting them, applying a current directory and matching
 * each component against the disk. Resolve does this without failing on names that do not exist,
 * so that paths of files yet to be created resolve too; its result is what FindObstacle,
 * ThrowMissing and RequireParentDirectory examine when a path cannot be reached. The constructor
 * sets up the current drive and directories, Resolve and CurDir read them, and ChDrive and ChDir
 * change them. DrivePath goes the other way, from host to drive form.
 */
#include "platform/files/DrivePathResolver.h"

#include <dirent.h>
#include <sys/stat.h>

#include <QString>
#include <cerrno>
#include <memory>
#include <optional>
#include <system_error>
#include <utility>

#include "platform/core/Error.h"
#include "platform/core/ErrorNumber.h"
#include "platform/files/ErrorFromErrno.h"
#include "platform/files/FolderListings.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}
bool IsLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
char Upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Every byte of a multi-byte UTF-8 character is 0x80 or above, so a byte test suffices. The cast
// matters where char is signed and such bytes are negative.
bool IsAscii(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      return false;
    }
  }
  return true;
}

bool EqualAsciiIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Upper(a[i]) != Upper(b[i])) {
      return false;
    }
  }
  return true;
}

// Lets FindEntry leave at any point, also by an exception, with the directory stream closed.
struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};
using UniqueDir = std::unique_ptr<DIR, DirCloser>;

// The name under which `name` exists in `directory`: `name` itself when an entry of exactly
// that name exists, else the entry that matches it without regard to letter case (Unicode
// case folding); of several such entries the first in byte order. Empty when none matches or
// the directory cannot be read. The directory is read through `listings` when given, else
// anew.
std::optional<std::string> FindEntry(const fs::path& directory, const std::string& name,
                                     FolderListings* listings) {
  struct stat status {};
  // lstat rather than stat: a symbolic link whose target is gone is still an entry of that name.
  if (::lstat((directory / name).c_str(), &status) == 0) {
    return name;
  }
  // Only a name that is absent is worth a search under another spelling. After any other failure,
  // such as a denied folder, the component counts as not found.
  if (errno != ENOENT) {
    return std::nullopt;
  }
  const QString wanted = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
  const bool wantedAscii = IsAscii(name);
  std::optional<std::string> found;
  const auto consider = [&](std::string_view entryName) {
    // A missing name is sought in the whole directory, several times for each file a run
    // maintains; most entries are ASCII, as the names sought are. Between two ASCII names
    // Qt's case folding is ASCII's, so they are compared without conversion. A name with
    // any other character goes through Qt, since some fold to ASCII letters (the Kelvin
    // sign to k, the long s to s).
    if (wantedAscii && IsAscii(entryName)) {
      if (!EqualAsciiIgnoringCase(entryName, name)) {
        return;
      }
    } else {
      const QString candidate =
          QString::fromUtf8(entryName.data(), static_cast<qsizetype>(entryName.size()));
      if (candidate.compare(wanted, Qt::CaseInsensitive) != 0) {
        return;
      }
    }
    // Makes the result independent of the order in which the directory is read: for "data" with
    // "Data" and "DATA" on disk, "DATA" is chosen. The name is copied because the view may point
    // into an entry that the next readdir overwrites.
    if (!found || entryName < *found) {
      found = std::string(entryName);
    }
  };
  if (listings != nullptr) {
    const std::vector<std::string>* names = listings->Of(directory);
    if (names == nullptr) {
      return std::nullopt;
    }
    for (const std::string& entryName : *names) {
      consider(entryName);
    }
    return found;
  }
  UniqueDir dir(::opendir(directory.c_str()));
  if (!dir) {
    return std::nullopt;
  }
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string_view entryName(entry->d_name);
    if (entryName != "." && entryName != "..") {
      consider(entryName);
    }
  }
  return found;
}

}  // namespace

// At a drive's root the root is its own parent; stepping up on the host would leave the drive.
fs::path DrivePathResolver::Resolved::HostParent() const {
  return components.empty() ? host : host.parent_path();
}

std::string DrivePathResolver::Resolved::DriveParent() const {
  if (components.empty()) {
    return drive;
  }
  // In "Q:\a" the last backslash is at 2 and belongs to the root, so "Q:\" keeps it. In "Q:\a\b"
  // it is at 4, and the parent is "Q:\a" without one.
  const std::size_t cut = drive.rfind('\\');
  return cut <= 2 ? drive.substr(0, 3) : drive.substr(0, cut);
}

DrivePathResolver::DrivePathResolver(DriveMap drives) : drives_(std::move(drives)) {
  if (drives_.Empty()) {
    throw Error(err::kDeviceUnavailable, "Device unavailable: no drive is mapped");
  }
  // Each mapped letter gets an entry, if only an empty one, because Resolve and CurDir look theirs
  // up with at(), which throws for a missing key.
  for (char letter : drives_.Letters())
    currentDirectories_[letter] = {};
  currentDrive_ = drives_.Letters().front();
  std::error_code error;
  const fs::path cwd = fs::current_path(error);
  // A working directory that cannot be read, for instance because it was deleted, is no failure:
  // the first drive's root stays current.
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

// No components give "Q:\"; otherwise the result has no trailing backslash.
std::string DrivePathResolver::DriveForm(char letter,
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

// Joins the components as given, without matching them against the disk. Root raises the error for
// an unmapped letter.
fs::path DrivePathResolver::HostForm(char letter,
                                     const std::vector<std::string>& components) const {
  fs::path host = drives_.Root(letter);
  for (const auto& part : components) {
    host /= part;
  }
  return host;
}

DrivePathResolver::Resolved DrivePathResolver::Resolve(std::string_view drivePath,
                                                       FolderListings* listings) const {
  if (drivePath.empty()) {
    throw Error(err::kBadFileName, "Bad file name or number: the path is empty");
  }
  // System calls take the path as a C string and would stop at the NUL, reaching a different,
  // shorter path.
  if (drivePath.find('\0') != std::string_view::npos) {
    throw Error(err::kBadFileName, "Bad file name or number: the path holds a NUL character");
  }
  Resolved resolved;
  resolved.letter = currentDrive_;
  std::string_view rest = drivePath;
  if (drivePath.size() >= 2 && drivePath[1] == ':') {
    if (!IsLetter(drivePath[0]) || !drives_.IsMapped(drivePath[0])) {
      throw Error(err::kPathFileAccess,
                  StandardDescription(err::kPathFileAccess) + ": " + std::string(drivePath) +
                      " (drive " + std::string(drivePath.substr(0, 2)) + " is not mapped)");
    }
    resolved.letter = Upper(drivePath[0]);
    rest.remove_prefix(2);
  }
  std::vector<std::string> components;
  // A letter without a separator after it is relative to that drive's own directory: with DATA
  // current on Q, "Q:a.txt" means "Q:\DATA\a.txt", while "Q:\a.txt" starts at the root. Without a
  // letter, the same choice is made on the current drive.
  if (rest.empty() || !IsSeparator(rest.front())) {
    components = currentDirectories_.at(resolved.letter);
  }
  while (!rest.empty()) {
    std::size_t end = 0;
    while (end < rest.size() && !IsSeparator(rest[end])) {
      ++end;
    }
    const std::string_view part = rest.substr(0, end);
    // Takes the separator along with the part, except after the last part, where there is none.
    // Doubled and trailing separators thus yield empty parts, which are skipped: "\DATA\\x\" gives
    // DATA and x.
    rest.remove_prefix(end < rest.size() ? end + 1 : end);
    if (part.empty() || part == ".") {
      continue;
    }
    // Resolved on the text, before the disk is consulted: "link\.." is the folder that holds the
    // link, not the parent of the link's target.
    if (part == "..") {
      // Above the root is the root, as on the platform the program was written for.
      if (!components.empty()) {
        components.pop_back();
      }
      continue;
    }
    components.emplace_back(part);
  }
  // Must come before the matching below, which replaces components by their spelling on disk. For
  // a drive's root the name stays empty.
  if (!components.empty()) {
    resolved.requestedName = components.back();
  }

  resolved.host = drives_.Root(resolved.letter);
  // Below a component that does not exist nothing can be found, so after the first miss the rest
  // is kept as written without further lookups. With only DATA on disk, "Q:\data\New\x" becomes
  // "Q:\DATA\New\x".
  bool onDisk = true;
  for (auto& part : components) {
    if (onDisk) {
      if (auto found = FindEntry(resolved.host, part, listings)) {
        part = std::move(*found);
      } else {
        onDisk = false;
      }
    }
    // The spelling from disk goes in here, since the next component is looked up in this very
    // directory.
    resolved.host /= part;
  }
  resolved.components = std::move(components);
  resolved.drive = DriveForm(resolved.letter, resolved.components);
  return resolved;
}

// Walks down from the drive's root and stops before the last component, which is not examined: for
// A\B\C it checks the root, A and A\B. stat follows symbolic links, so a link to a directory
// passes as a folder.
DrivePathResolver::Obstacle DrivePathResolver::FindObstacle(const Resolved& path) const {
  fs::path host = drives_.Root(path.letter);
  std::vector<std::string> prefix;
  struct stat status {};
  for (std::size_t i = 0;; ++i) {
    // A failure other than ENOENT, such as a denied folder, is reported as kNone, so callers have
    // to get the cause from an error number of their own.
    if (::stat(host.c_str(), &status) != 0) {
      return {DriveForm(path.letter, prefix),
              errno == ENOENT ? Obstacle::kMissing : Obstacle::kNone};
    }
    if (!S_ISDIR(status.st_mode)) {
      return {DriveForm(path.letter, prefix), Obstacle::kFile};
    }
    if (i + 1 >= path.components.size()) {
      return {};
    }
    host /= path.components[i];
    prefix.push_back(path.components[i]);
  }
}

void DrivePathResolver::ThrowMissing(const Resolved& path, int errnum) const {
  // Only these two errors can come from a missing folder or from a file in a folder's place; for
  // others the walk along the path would explain nothing.
  if (errnum != ENOENT && errnum != ENOTDIR) {
    throw AccessErrorFromErrno(errnum, path.drive);
  }
  const Obstacle obstacle = FindObstacle(path);
  switch (obstacle.kind) {
    case Obstacle::kMissing:
      throw Error(err::kFileNotFound, StandardDescription(err::kFileNotFound) + ": " + path.drive +
                                          " (the folder " + obstacle.drive + " is missing)");
    case Obstacle::kFile:
      throw Error(err::kPathFileAccess, StandardDescription(err::kPathFileAccess) + ": " +
                                            path.drive + " (" + obstacle.drive +
                                            " is a file, not a folder)");
    case Obstacle::kNone:
      break;
  }
  // No obstacle was found on the way, so the caller's error number describes the failure.
  throw AccessErrorFromErrno(errnum, path.drive);
}

void DrivePathResolver::RequireParentDirectory(const Resolved& path) const {
  if (path.components.empty()) {
    throw Error(err::kPathFileAccess,
                "Path/File access error: " + path.drive + " is the root of a drive");
  }
  const Obstacle obstacle = FindObstacle(path);
  if (obstacle.kind != Obstacle::kNone) {
    // ENOENT gets past the check at the top of ThrowMissing, which then walks the path again to
    // word the error.
    ThrowMissing(path, ENOENT);
  }
  // FindObstacle also gives kNone when a folder could not be examined; this stat brings such an
  // error to light.
  struct stat parent {};
  if (::stat(path.HostParent().c_str(), &parent) != 0) {
    throw AccessErrorFromErrno(errno, path.DriveParent());
  }
}

std::string DrivePathResolver::CurDir() const {
  return DriveForm(currentDrive_, currentDirectories_.at(currentDrive_));
}

// Only the first character counts, so "Q:\DATA" selects Q and leaves its current directory alone.
void DrivePathResolver::ChDrive(std::string_view spec) {
  if (spec.empty() || !IsLetter(spec.front()) || !drives_.IsMapped(spec.front())) {
    throw Error(err::kDeviceUnavailable,
                "Device unavailable: \"" + std::string(spec) + "\" names no mapped drive");
  }
  currentDrive_ = Upper(spec.front());
}

// Changes the directory of the drive the path names, which need not be the current one, and leaves
// the current drive as it is. The components are stored as spelled on disk, so CurDir shows that
// spelling. Nothing changes when the check fails.
void DrivePathResolver::ChDir(std::string_view path) {
  const Resolved directory = Resolve(path);
  struct stat status {};
  if (::stat(directory.host.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
    throw Error(err::kPathNotFound, "Path not found: " + directory.drive);
  }
  currentDirectories_[directory.letter] = directory.components;
}

// A relative host path is taken from the host's working directory, not from the current
// directories kept here. The path is first compared as text, which needs no disk access to its
// folders.
std::string DrivePathResolver::DrivePath(const fs::path& hostPath) const {
  std::error_code error;
  const fs::path absolute = fs::absolute(hostPath, error);
  if (!error) {
    if (auto drive = drives_.ToDrivePath(absolute)) {
      return *drive;
    }
    // Through symbolic links: the real path against the drives' real directories.
    const fs::path real = fs::weakly_canonical(absolute, error);
    if (!error) {
      // With Q at "/mnt/q", a link to "/srv/q", the path "/srv/q/a" matches no drive as text but
      // lies under Q's real directory and becomes "Q:\a".
      DriveMap realDrives;
      for (char letter : drives_.Letters()) {
        // Separate for each drive: one whose directory cannot be resolved is left out, and the
        // others are still tried.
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
