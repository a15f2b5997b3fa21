/*
 * Decides where the program keeps its files and gets that directory ready before the program uses
 * it. Find() yields a place only when the executable's own directory will not do; the constructor
 * then either runs the full preparation or, if a control database is already there, refreshes just
 * the help file. The switch to the new program directory comes last, so an error thrown on the way
 * leaves it undone. Resolve() shares the same decision but creates nothing.
 */
#include "tools/InstalledProgramDirectory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/core/Error.h"
#include "platform/core/ErrorNumber.h"
#include "tools/NewFile.h"
#include "tools/ProgramDirectorySetup.h"

namespace quorrel {
namespace {

namespace fs = std::filesystem;
using platform::Error;
namespace err = platform::err;

// The package's layout, relative to the prefix (GNUInstallDirs' defaults).
constexpr const char* kBinDirectory = "bin";
constexpr const char* kSharedDirectory = "share/quorrel";

std::optional<fs::path> AbsoluteFromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  // An empty value counts as unset, and a relative path is ignored below, since its meaning would
  // change with the working directory.
  if (value == nullptr || *value == '\0')
    return std::nullopt;
  fs::path path(value);
  if (!path.is_absolute())
    return std::nullopt;
  return path;
}

// The whole of `file`; nullopt when it cannot be read.
std::optional<std::string> Contents(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in)
    return std::nullopt;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad())
    return std::nullopt;
  return text;
}

// Creates the missing parents as usual and the directory itself owner-only, as the XDG rule
// asks of a directory it makes.
void MakeOwnDirectory(const fs::path& directory) {
  std::error_code error;
  fs::create_directories(directory.parent_path(), error);
  // EEXIST is accepted so that a directory made earlier passes, with its mode left as it is. The
  // is_directory test below then catches a plain file of that name.
  if (!error && ::mkdir(directory.c_str(), S_IRWXU) != 0 && errno != EEXIST) {
    error = std::error_code(errno, std::generic_category());
  }
  if (error || !fs::is_directory(directory)) {
    throw Error(err::kPathNotFound, "Path not found: " + directory.string() + ": " +
                                        (error ? error.message() : "not a directory"));
  }
}

}  // namespace

fs::path InstalledProgramDirectory::UserDataDirectory() {
  if (const auto data = AbsoluteFromEnvironment("XDG_DATA_HOME"))
    return *data / "quorrel";
  if (const auto home = AbsoluteFromEnvironment("HOME"))
    return *home / ".local" / "share" / "quorrel";
  throw Error(err::kPathNotFound,
              "Path not found: neither XDG_DATA_HOME nor HOME names a directory for Quorrel's "
              "files");
}

std::optional<InstalledProgramDirectory::Place> InstalledProgramDirectory::Find(
    const fs::path& executableDirectory) {
  const fs::path shared = executableDirectory.parent_path() / kSharedDirectory;
  std::error_code error;
  // For /usr/bin the prefix is /usr and the shared files are in /usr/share/quorrel. This test
  // comes before the one for write access, so an installed copy uses the data directory even for a
  // user who may write to bin, such as root.
  if (executableDirectory.filename() == kBinDirectory && fs::is_directory(shared, error)) {
    return Place{UserDataDirectory(), shared};
  }
  if (::access(executableDirectory.c_str(), W_OK) != 0) {
    return Place{UserDataDirectory(), executableDirectory};
  }
  return std::nullopt;
}

fs::path InstalledProgramDirectory::Resolve(const fs::path& executableDirectory) {
  const auto place = Find(executableDirectory);
  return place ? place->programDirectory : executableDirectory;
}

bool InstalledProgramDirectory::RefreshHelpFile(const Place& place) {
  const auto shipped = Contents(place.sharedFiles / kHelpFile);
  if (!shipped)
    return false;
  // A help file under another spelling, such as quorrel.hlp, is the one replaced, so no second
  // copy appears beside it.
  const fs::path target = FindIgnoringCase(place.programDirectory, kHelpFile)
                              .value_or(place.programDirectory / kHelpFile);
  // A missing or unreadable target gives nullopt, which never equals the shipped text, so the copy
  // goes ahead.
  if (Contents(target) == shipped)
    return false;

  std::string temporaryName = ".";
  temporaryName.append(kHelpFile).append(".new-").append(std::to_string(::getpid()));
  // Placed in the same directory because a rename is atomic only within one filesystem; the
  // process id keeps two running copies of the program apart.
  const fs::path temporary = place.programDirectory / temporaryName;
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << *shipped;
    // Closing flushes the buffer, so a full disk may show only here; the stream is tested
    // afterwards for that reason.
    out.close();
    if (!out) {
      std::error_code ignored;
      fs::remove(temporary, ignored);
      throw Error(err::kDeviceIO, "Device I/O error: cannot write " + temporary.string());
    }
  }
  std::error_code error;
  fs::rename(temporary, target, error);
  if (error) {
    fs::remove(temporary, error);
    throw Error(err::kDeviceIO,
                "Device I/O error: cannot replace " + target.string() + ": " + error.message());
  }
  return true;
}

std::vector<std::string> InstalledProgramDirectory::Prepare(
    const Place& place, platform::WorkgroupFile::HashCost cost) {
  MakeOwnDirectory(place.programDirectory);
  // Setup's files are the user's own, whatever this process's mask (the settings hold the
  // password, the workgroup file its hash); the program has one thread at this point.
  const mode_t previousMask = ::umask(S_IRWXG | S_IRWXO);
  std::vector<std::string> report;
  try {
    report = ProgramDirectorySetup(place.programDirectory, cost).Run();
  } catch (...) {
    ::umask(previousMask);
    throw;
  }
  ::umask(previousMask);
  // Done once the old mask is back, so a help file copied here gets ordinary permissions: with a
  // mask of 022 it is 0644, while setup ran under 077.
  report.push_back(std::string(RefreshHelpFile(place) ? "Copied " : "Kept the existing ") +
                   kHelpFile);
  return report;
}

InstalledProgramDirectory::InstalledProgramDirectory(const fs::path& executableDirectory,
                                                     platform::WorkgroupFile::HashCost cost)
    : place_(Find(executableDirectory)) {
  if (!place_)
    return;
  if (FindIgnoringCase(place_->programDirectory, ProgramDirectorySetup::kControlDatabase)) {
    RefreshHelpFile(*place_);
  } else {
    Prepare(*place_, cost);
  }
  scope_ = std::make_unique<platform::ScopedProgramDirectory>(place_->programDirectory);
}

}  // namespace quorrel
