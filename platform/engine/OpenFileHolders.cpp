#include "platform/engine/OpenFileHolders.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <string>
#include <string_view>

namespace platform {
namespace {

// Owns a DIR stream; closes it once.
class Directory {
 public:
  explicit Directory(const std::string& path) : dir_(::opendir(path.c_str())) {}
  ~Directory() {
    if (dir_)
      ::closedir(dir_);
  }
  Directory(const Directory&) = delete;
  Directory& operator=(const Directory&) = delete;

  explicit operator bool() const { return dir_ != nullptr; }
  // The next entry's name, or an empty view at the end.
  std::string_view Next() {
    const dirent* entry = ::readdir(dir_);
    return entry ? std::string_view(entry->d_name) : std::string_view();
  }

 private:
  DIR* dir_;
};

bool IsProcessId(std::string_view name, pid_t& pid) {
  if (name.empty())
    return false;
  const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
  return error == std::errc() && end == name.data() + name.size();
}

bool ProcessHasOpen(pid_t pid, const FileIdentity& file) {
  const std::string fdDirectory = "/proc/" + std::to_string(pid) + "/fd";
  // A process that is gone, or whose table we may not read, holds nothing we can see.
  Directory descriptors(fdDirectory);
  if (!descriptors)
    return false;
  for (std::string_view name = descriptors.Next(); !name.empty(); name = descriptors.Next()) {
    if (name == "." || name == "..")
      continue;
    // stat follows the descriptor's link to the open file itself, even when its name has
    // been removed, without opening it.
    struct stat status {};
    const std::string link = fdDirectory + "/" + std::string(name);
    if (::stat(link.c_str(), &status) != 0)
      continue;
    if (status.st_dev == file.device && status.st_ino == file.inode)
      return true;
  }
  return false;
}

}  // namespace

bool OpenFileHolders::OtherProcessHasOpen(const FileIdentity& file) {
  Directory processes("/proc");
  if (!processes)
    return false;
  const pid_t self = ::getpid();
  for (std::string_view name = processes.Next(); !name.empty(); name = processes.Next()) {
    pid_t pid = 0;
    if (!IsProcessId(name, pid) || pid == self)
      continue;
    if (ProcessHasOpen(pid, file))
      return true;
  }
  return false;
}

}  // namespace platform
