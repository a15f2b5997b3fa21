#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace platform {

// The directory that holds the running executable (read from /proc/self/exe), whatever the
// current directory is; 75 when the host cannot tell.
std::filesystem::path ProgramHostDirectory();

// The program directory in drive form, through the process's file services (Files()), as in
// "Z:\opt\quorrel"; 76 when no drive maps it. Without a trailing separator unless it is a
// drive's root.
std::string ProgramDirectory();

// Makes `hostDirectory` the program directory for the life of this object, then puts the
// previous answer back. For tests; not thread-safe (the program has one thread).
class ScopedProgramDirectory {
 public:
  explicit ScopedProgramDirectory(std::filesystem::path hostDirectory);
  ~ScopedProgramDirectory();
  ScopedProgramDirectory(const ScopedProgramDirectory&) = delete;
  ScopedProgramDirectory& operator=(const ScopedProgramDirectory&) = delete;

 private:
  std::optional<std::filesystem::path> previous_;
};

}  // namespace platform
