#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>

#include "platform/core/Error.h"

namespace quorrel::test {

// The platform error that `action` raises, or none.
template <typename Action>
std::optional<platform::Error> RaisedBy(Action&& action) {
  try {
    action();
  } catch (const platform::Error& error) {
    return error;
  }
  return std::nullopt;
}

// Everything below `root`: each entry's relative path with its kind, permission bits and, for
// a file, its contents. Two equal snapshots mean that nothing on disk has changed.
inline std::map<std::string, std::string> Snapshot(const std::filesystem::path& root) {
  std::map<std::string, std::string> entries;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    struct stat status {};
    ::lstat(entry.path().c_str(), &status);
    std::string description =
        (S_ISDIR(status.st_mode) ? "dir " : "file ") + std::to_string(status.st_mode & 07777) + " ";
    if (S_ISREG(status.st_mode)) {
      std::ifstream in(entry.path(), std::ios::binary);
      description.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    entries[entry.path().lexically_relative(root).string()] = description;
  }
  return entries;
}

inline unsigned Mode(const std::filesystem::path& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0)
    return 0;
  return status.st_mode & 07777;
}

}  // namespace quorrel::test
