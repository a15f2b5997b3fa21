#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Small files of the program's own that must survive a crash or a power cut whole or not at
// all: written beside their place under a hidden name, synced, renamed over the old file and
// the directory synced, so that after a crash the name holds either the old contents or the
// new, never a part. Host paths; failures raise the file services' numbers (ErrorFromErrno),
// naming `file`.
class DurableFile {
 public:
  // Replaces the contents of `file` (creating it) with `contents`, readable and writable by
  // its owner only. When this returns the new contents are on disk. On failure the name keeps
  // what it held and no hidden file is left behind; hidden files that an earlier write left
  // when it was cut short (a crash) are removed first. One writer per file.
  static void Write(const std::filesystem::path& file, std::string_view contents);
  // Removes `file` and syncs its directory; a file that is not there is no failure.
  static void Remove(const std::filesystem::path& file);
  // The contents of `file`; nullopt when there is no such file.
  static std::optional<std::string> Read(const std::filesystem::path& file);
  // What is left to read of the open file `fd`, named `name` in an error, from its present
  // offset to its end.
  static std::string ReadRest(int fd, const std::string& name);
};

}  // namespace platform
