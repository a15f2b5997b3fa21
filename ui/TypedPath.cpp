#include "ui/TypedPath.h"

#include <filesystem>

#include "platform/core/Error.h"
#include "platform/files/FileServices.h"

namespace quorrel {

// A host path that no drive maps cannot be given in drive form; it is kept as typed, and the
// run reports it when it cannot reach the file.
std::string DriveFormOfTypedPath(const std::string& text) {
  if (text.empty() || text.front() != '/')
    return text;
  try {
    return platform::Files().DrivePath(std::filesystem::path(text));
  } catch (const platform::Error&) {
    return text;
  }
}

std::string FolderOfPath(const std::string& path) {
  const auto separator = path.find_last_of("\\/");
  return separator == std::string::npos ? std::string() : path.substr(0, separator + 1);
}

}  // namespace quorrel
