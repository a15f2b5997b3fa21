#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform {

// The entries of folders, each folder read once and kept for the life of the object: the memo
// through which a batch of lookups lists a folder once, rather than once for every name that
// is not there as spelled. What it answers is the folder as it was when first read, so an
// object is meant to live for one call of the file services, during which nothing is changed.
class FolderListings {
 public:
  // The names of `directory`'s entries ("." and ".." left out), read on first use; null when
  // the folder cannot be read (the answer is kept too).
  const std::vector<std::string>* Of(const std::filesystem::path& directory);

 private:
  std::vector<std::pair<std::filesystem::path, std::optional<std::vector<std::string>>>> read_;
};

}  // namespace platform
