#pragma once

#include <filesystem>
#include <utility>
#include <vector>

namespace platform {

// Host files that an operation has created but not yet put in their place: unlinked by the
// destructor (errors ignored) unless the operation keeps them. An operation that fails thus
// leaves none of its partial files behind. Move-only.
class PendingFiles {
 public:
  PendingFiles() = default;
  ~PendingFiles();
  PendingFiles(PendingFiles&&) noexcept = default;
  PendingFiles& operator=(PendingFiles&&) = delete;
  PendingFiles(const PendingFiles&) = delete;
  PendingFiles& operator=(const PendingFiles&) = delete;

  void Add(std::filesystem::path path) { paths_.push_back(std::move(path)); }
  // No longer pending: `path` has been renamed into its place or removed.
  void Forget(const std::filesystem::path& path);

 private:
  std::vector<std::filesystem::path> paths_;
};

}  // namespace platform
