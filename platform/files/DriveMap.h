#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace platform {

// Drive letters and the host directories they stand for, as in "Z:" for "/". Letters are
// kept upper-case; host directories absolute and lexically normal, without a trailing
// separator (except "/" itself). Nothing here looks at the disk.
class DriveMap {
 public:
  // Where a host path lies: on which drive, and the components below the drive's directory.
  struct Location {
    char letter;
    std::filesystem::path relative;
  };

  // A map without drives.
  DriveMap() = default;
  // The map used when the settings name no drive: "Z:" is "/".
  static DriveMap Default();

  // Maps `letter` (A to Z, either case) to `hostDirectory`, replacing an earlier mapping of
  // the letter. 5 (invalid argument) for a character that is no letter or a directory that
  // is not absolute.
  void Map(char letter, const std::filesystem::path& hostDirectory);

  bool Empty() const { return roots_.empty(); }
  bool IsMapped(char letter) const;
  // The host directory of `letter` (either case); 68 when the letter is not mapped.
  const std::filesystem::path& Root(char letter) const;
  // The mapped letters, upper-case, in alphabetical order.
  std::string Letters() const;

  // The drive whose directory is the longest leading part, component by component, of the
  // absolute host path `hostPath` (after lexical normalisation); of two letters mapped to one
  // directory the first in the alphabet. Empty when no drive holds the path.
  std::optional<Location> Locate(const std::filesystem::path& hostPath) const;
  // Locate in drive form: "Q:\" followed by the components joined with "\".
  std::optional<std::string> ToDrivePath(const std::filesystem::path& hostPath) const;

  bool operator==(const DriveMap&) const = default;

 private:
  std::map<char, std::filesystem::path> roots_;
};

}  // namespace platform
