#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/DriveMap.h"
#include "platform/files/FolderListings.h"

namespace platform {

// Drive paths against the disk: takes "Q:\DATA\sales.mdb" apart, matches each component
// without regard to letter case against the entries that exist, and gives its host path and
// its drive form as spelled on disk. Holds the current drive and the current directory of
// each drive; the host's working directory is read once, by the constructor, and never
// changed. Also raises the errors that say why a path cannot be reached (a missing folder, a
// path through a file, an unmapped letter), which depend on what the disk holds along it.
class DrivePathResolver {
 public:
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

  // The first entry on the way to a path (its drive root and the folders above its last
  // component) that is missing or is no folder, and its drive form.
  struct Obstacle {
    enum Kind { kNone, kMissing, kFile };
    std::string drive;
    Kind kind = kNone;
  };

  // Paths over `drives`. The current drive and its directory are those of the host's working
  // directory where a drive holds it, else the root of the first mapped drive; every other
  // drive starts at its root. 68 when `drives` maps no letter.
  explicit DrivePathResolver(DriveMap drives);

  const DriveMap& Drives() const { return drives_; }
  char CurrentDrive() const { return currentDrive_; }

  // As FileServices::CurDir, ChDrive and ChDir.
  std::string CurDir() const;
  void ChDrive(std::string_view spec);
  void ChDir(std::string_view path);

  // `drivePath` resolved against the current drive and directory and the disk: 52 for an
  // empty path or one with a NUL, 75 for a letter that is not mapped. A component that is not
  // on disk as spelled is sought in a listing of its folder: one read through `listings` when
  // given (shared by the paths of one batch), else one read for this path alone.
  Resolved Resolve(std::string_view drivePath, FolderListings* listings = nullptr) const;
  std::string DriveForm(char letter, const std::vector<std::string>& components) const;
  std::filesystem::path HostForm(char letter, const std::vector<std::string>& components) const;
  // The drive form of a host path (the longest mapped prefix wins, also through symbolic
  // links); 76 when no drive maps it.
  std::string DrivePath(const std::filesystem::path& hostPath) const;

  Obstacle FindObstacle(const Resolved& path) const;
  // Raises the error for a failed stat of `path` with `errnum`: 53 for a missing name, also when
  // a folder on the way is missing (the description names that folder); 75 for a path through
  // a file, naming it; else as AccessErrorFromErrno.
  [[noreturn]] void ThrowMissing(const Resolved& path, int errnum) const;
  // 53 unless every folder on the way to `path` exists (75 when one of them is a file, or when
  // `path` is a drive's root).
  void RequireParentDirectory(const Resolved& path) const;

 private:
  DriveMap drives_;
  char currentDrive_ = 0;
  std::map<char, std::vector<std::string>> currentDirectories_;
};

}  // namespace platform
