/*
 * Keeps a table of drive letters and translates host paths back into drive paths by comparing path
 * components as text. Map brings letter and directory to one form before storing them, and the
 * lookups bring their arguments to the same form, so plain equality is enough to match.
 * ToDrivePath only formats what Locate finds.
 */
#include "platform/files/DriveMap.h"

#include <iterator>
#include <string>

#include "platform/core/Error.h"
#include "platform/core/ErrorNumber.h"

namespace platform {
namespace {

bool IsDriveLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

char Upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Lexically normal, and without the empty last component that a trailing separator leaves.
std::filesystem::path Normal(const std::filesystem::path& path) {
  std::filesystem::path normal = path.lexically_normal();
  // "/data/x/.." normalises to "/data/", whose empty last component would match nothing in Locate;
  // its parent is "/data". "/" has no relative part and must stay as it is.
  if (!normal.has_filename() && normal.has_relative_path()) {
    normal = normal.parent_path();
  }
  return normal;
}

}  // namespace

DriveMap DriveMap::Default() {
  DriveMap map;
  map.Map('Z', "/");
  return map;
}

void DriveMap::Map(char letter, const std::filesystem::path& hostDirectory) {
  if (!IsDriveLetter(letter)) {
    throw Error(err::kInvalidProcedureCall, std::string("Invalid procedure call or argument: '") +
                                                letter + "' is not a drive letter");
  }
  if (!hostDirectory.is_absolute()) {
    throw Error(err::kInvalidProcedureCall,
                "Invalid procedure call or argument: drive " + std::string(1, Upper(letter)) +
                    ": must be mapped to an absolute directory, not \"" + hostDirectory.string() +
                    "\"");
  }
  roots_[Upper(letter)] = Normal(hostDirectory);
}

// Upper returns a character that is no letter unchanged; no such key is ever stored, so the answer
// is false, not an error.
bool DriveMap::IsMapped(char letter) const {
  return roots_.contains(Upper(letter));
}

// The reference is to the map's own element: mapping the same letter again changes what it shows.
const std::filesystem::path& DriveMap::Root(char letter) const {
  const auto found = roots_.find(Upper(letter));
  if (found == roots_.end()) {
    throw Error(err::kDeviceUnavailable,
                "Device unavailable: drive " + std::string(1, Upper(letter)) + ": is not mapped");
  }
  return found->second;
}

std::string DriveMap::Letters() const {
  std::string letters;
  for (const auto& [letter, root] : roots_) {
    letters += letter;
  }
  return letters;
}

std::optional<DriveMap::Location> DriveMap::Locate(const std::filesystem::path& hostPath) const {
  const std::filesystem::path path = Normal(hostPath);
  if (!path.is_absolute()) {
    return std::nullopt;
  }
  std::optional<Location> best;
  std::ptrdiff_t bestLength = -1;
  // With Z at "/" and Q at "/srv/data", the path "/srv/data/a.mdb" matches Z with length 1 and Q
  // with length 3 ("/" counts as a component), so Q wins and "a.mdb" is left. "/srv/database" does
  // not match Q, since whole components are compared.
  for (const auto& [letter, root] : roots_) {
    auto pathPart = path.begin();
    std::ptrdiff_t length = 0;
    bool prefix = true;
    for (const auto& rootPart : root) {
      if (pathPart == path.end() || *pathPart != rootPart) {
        prefix = false;
        break;
      }
      ++pathPart;
      ++length;
    }
    // Strictly longer: of two letters with one directory the earlier letter stays.
    if (!prefix || length <= bestLength) {
      continue;
    }
    // Stays empty when the path is the drive's directory itself, which ToDrivePath then writes as
    // "Q:\".
    std::filesystem::path relative;
    for (; pathPart != path.end(); ++pathPart) {
      relative /= *pathPart;
    }
    best = Location{letter, relative};
    bestLength = length;
  }
  return best;
}

std::optional<std::string> DriveMap::ToDrivePath(const std::filesystem::path& hostPath) const {
  const auto location = Locate(hostPath);
  if (!location) {
    return std::nullopt;
  }
  std::string drivePath{location->letter, ':', '\\'};
  bool first = true;
  for (const auto& part : location->relative) {
    if (!first) {
      drivePath += '\\';
    }
    drivePath += part.string();
    first = false;
  }
  return drivePath;
}

}  // namespace platform
