/*
 * Finds the host folder of the running executable and gives it in drive form; while the
 * process-wide `override` holds a path, that path is the answer and the executable is not looked
 * up.
 */
#include "platform/files/ProgramDirectory.h"

#include <system_error>
#include <utility>

#include "platform/core/Error.h"
#include "platform/core/ErrorNumber.h"
#include "platform/files/FileServices.h"

namespace platform {
namespace {

std::optional<std::filesystem::path> override;

}  // namespace

std::filesystem::path ProgramHostDirectory() {
  if (override) {
    return *override;
  }
  std::error_code error;
  // The link's target is the executable's full path, so /opt/quorrel/app gives /opt/quorrel below.
  const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) {
    throw Error(
        err::kPathFileAccess,
        "Path/File access error: the program's own file cannot be found (" + error.message() + ")");
  }
  return executable.parent_path();
}

std::string ProgramDirectory() {
  return Files().DrivePath(ProgramHostDirectory());
}

// The exchange keeps the outer scope's answer, so nested scopes must end in reverse order.
ScopedProgramDirectory::ScopedProgramDirectory(std::filesystem::path hostDirectory)
    : previous_(std::exchange(override, std::move(hostDirectory))) {}

ScopedProgramDirectory::~ScopedProgramDirectory() {
  override = std::move(previous_);
}

}  // namespace platform
