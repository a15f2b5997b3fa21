/*
 * Creates new files without overwriting existing ones. CreateIfMissing() has the caller's function
 * write to a hidden temporary name in the same directory, syncs it, renames it into place without
 * replacing, and then syncs the directory, so the final name never shows a half-written file.
 * CreateDatabaseFile() is the simpler case: it refuses a path that exists and otherwise creates
 * the database there directly.
 */
#include "tools/NewFile.h"

#include <fcntl.h>
#include <stdio.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

#include "platform/core/Error.h"
#include "platform/core/ErrorNumber.h"

namespace quorrel {
namespace {

namespace fs = std::filesystem;

[[noreturn]] void ThrowIo(const std::string& what, const fs::path& path, int errnum) {
  throw platform::Error(platform::err::kDeviceIO, "Device I/O error: " + what + " " +
                                                      path.string() + ": " + std::strerror(errnum));
}

// Renames `from` to `to` unless `to` exists; false when it does.
bool RenameNoReplace(const fs::path& from, const fs::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
    return true;
  }
  if (errno == EEXIST)
    return false;
  if (errno != EINVAL && errno != ENOSYS)
    ThrowIo("cannot rename to", to, errno);
  // The filesystem cannot rename without replacing: a hard link never replaces either.
  if (::link(from.c_str(), to.c_str()) != 0) {
    if (errno == EEXIST)
      return false;
    ThrowIo("cannot link to", to, errno);
  }
  ::unlink(from.c_str());
  return true;
}

void RemoveTemporary(const fs::path& temporary) {
  std::error_code ignored;  // best effort: the error being passed on is the one that matters
  fs::remove(temporary, ignored);
  // SQLite's side files, there if the temporary was a database; removing a name that does not
  // exist is no error.
  fs::remove(temporary.string() + "-journal", ignored);
  fs::remove(temporary.string() + "-wal", ignored);
  fs::remove(temporary.string() + "-shm", ignored);
}

}  // namespace

std::optional<fs::path> FindIgnoringCase(const fs::path& directory, std::string_view name) {
  std::error_code error;
  const fs::path exact = directory / std::string(name);
  // symlink_status does not follow links, so a dangling link also counts as taken.
  if (fs::exists(fs::symlink_status(exact, error)))
    return exact;
  for (const auto& entry : fs::directory_iterator(directory, error)) {
    const std::string candidate = entry.path().filename().string();
    // Equal length is required first; otherwise strncasecmp would accept a longer name that merely
    // begins with this one.
    if (candidate.size() == name.size() &&
        strncasecmp(candidate.data(), name.data(), name.size()) == 0) {
      return entry.path();
    }
  }
  return std::nullopt;
}

platform::SqliteConnection CreateDatabaseFile(const fs::path& file) {
  struct stat info {};
  if (::stat(file.c_str(), &info) == 0) {
    throw platform::Error(platform::err::kDatabaseExists,
                          "Database '" + file.string() + "' already exists.");
  }
  return platform::SqliteConnection(file, platform::SqliteConnection::Mode::Create);
}

void SyncPath(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    ThrowIo("cannot open", path, errno);
  const int result = ::fsync(fd);
  // Saved before close(), which may change errno.
  const int errnum = errno;
  ::close(fd);
  if (result != 0)
    ThrowIo("cannot sync", path, errnum);
}

bool CreateIfMissing(const fs::path& directory, std::string_view name,
                     const std::function<void(const fs::path&)>& make) {
  if (FindIgnoringCase(directory, name))
    return false;
  const fs::path target = directory / std::string(name);
  // For the name Files.mdb and process 42 this is .Files.mdb.new-42.
  const fs::path temporary =
      directory / ("." + std::string(name) + ".new-" + std::to_string(::getpid()));
  RemoveTemporary(temporary);  // a leftover of an interrupted run of this process id
  try {
    make(temporary);
    SyncPath(temporary);
    // False means that the file was made by someone else since the look above: theirs stays and
    // this one is discarded.
    if (!RenameNoReplace(temporary, target)) {
      RemoveTemporary(temporary);
      return false;
    }
  } catch (...) {
    RemoveTemporary(temporary);
    throw;
  }
  // The new name is an entry in the directory, so it is sure to survive a crash only once the
  // directory is synced too.
  SyncPath(directory);
  return true;
}

}  // namespace quorrel
