/*
 * Lists a folder on the first request and answers later requests for the same path from memory,
 * failures included.
 */
#include "platform/files/FolderListings.h"

#include <dirent.h>

#include <memory>
#include <string_view>

namespace platform {
namespace {

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

// An empty vector means a readable folder without entries; nullopt means it could not be opened.
std::optional<std::vector<std::string>> Read(const std::filesystem::path& directory) {
  const std::unique_ptr<DIR, DirCloser> dir(::opendir(directory.c_str()));
  if (!dir)
    return std::nullopt;
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string_view name(entry->d_name);
    if (name != "." && name != "..")
      names.emplace_back(name);
  }
  return names;
}

}  // namespace

const std::vector<std::string>* FolderListings::Of(const std::filesystem::path& directory) {
  for (const auto& [folder, names] : read_) {
    if (folder == directory)
      return names ? &*names : nullptr;
  }
  // The returned pointer leads into read_, which may move its elements when another folder is
  // added, so use it before asking for a new one.
  read_.emplace_back(directory, Read(directory));
  const std::optional<std::vector<std::string>>& names = read_.back().second;
  return names ? &*names : nullptr;
}

}  // namespace platform
