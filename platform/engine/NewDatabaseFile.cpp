#include "platform/engine/NewDatabaseFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <string>
#include <utility>

#include "platform/core/Error.h"
#include "platform/core/ErrorNumber.h"
#include "platform/files/ErrorFromErrno.h"
#include "platform/files/HostIo.h"
#include "platform/files/UniqueFd.h"

namespace platform {
namespace {

constexpr std::array<std::string_view, 3> kSiblings = {"-journal", "-wal", "-shm"};

std::filesystem::path Sibling(const std::filesystem::path& file, std::string_view suffix) {
  std::filesystem::path sibling = file;
  sibling += std::string(suffix);
  return sibling;
}

bool Exists(const std::filesystem::path& file) {
  struct stat status {};
  return ::lstat(file.c_str(), &status) == 0;
}

Error AlreadyExists(std::string_view name) {
  return Error(err::kDatabaseExists, "Database '" + std::string(name) + "' already exists.");
}

// The error for a failed creation of `file`. ENOENT there means a directory on the way is
// missing: 76, not 53.
Error CreationError(int errnum, std::string_view name) {
  if (errnum == ENOENT) {
    return Error(err::kPathNotFound,
                 StandardDescription(err::kPathNotFound) + ": " + std::string(name));
  }
  return ErrorFromErrno(errnum, name);
}

// The descriptor of the new file `file`, or -1 with errno set.
int OpenNew(const std::filesystem::path& file) {
  UniqueFd fd;
  if (const int error = host::CreateNew(file, 0600, fd)) {
    errno = error;
    return -1;
  }
  return fd.Release();
}

}  // namespace

NewDatabaseFile::NewDatabaseFile(std::filesystem::path file, int fd, std::string_view name)
    : file_(std::move(file)), name_(name), fd_(fd) {}

NewDatabaseFile NewDatabaseFile::Create(const std::filesystem::path& file, std::string_view name) {
  std::array<bool, 3> existed{};
  for (std::size_t i = 0; i < kSiblings.size(); ++i)
    existed[i] = Exists(Sibling(file, kSiblings[i]));
  // A stale -shm is rebuilt by SQLite and is no reason to refuse; a journal or WAL would be
  // read as the new file's own.
  if (existed[0] || existed[1])
    throw AlreadyExists(name);
  const int fd = OpenNew(file);
  if (fd < 0) {
    if (errno == EEXIST)
      throw AlreadyExists(name);
    throw CreationError(errno, name);
  }
  NewDatabaseFile created(file, fd, name);
  created.siblingExisted_ = existed;
  return created;
}

NewDatabaseFile NewDatabaseFile::CreateBeside(const std::filesystem::path& neighbour,
                                              std::string_view tag, std::string_view name) {
  static constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device seed;
  std::mt19937 random(seed());
  std::uniform_int_distribution<std::size_t> pick(0, kLetters.size() - 1);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string suffix = "." + std::string(tag) + "-";
    for (int i = 0; i < 8; ++i)
      suffix += kLetters[pick(random)];
    std::filesystem::path file = neighbour;
    file += suffix;
    bool siblingTaken = false;
    std::array<bool, 3> existed{};
    for (std::size_t i = 0; i < kSiblings.size(); ++i) {
      existed[i] = Exists(Sibling(file, kSiblings[i]));
      siblingTaken = siblingTaken || existed[i];
    }
    if (siblingTaken)
      continue;
    const int fd = OpenNew(file);
    if (fd < 0) {
      if (errno == EEXIST)
        continue;
      throw CreationError(errno, name);
    }
    NewDatabaseFile created(std::move(file), fd, name);
    created.siblingExisted_ = existed;
    return created;
  }
  throw Error(err::kPathFileAccess,
              "No free name for a work file beside '" + std::string(name) + "' was found.");
}

NewDatabaseFile::NewDatabaseFile(NewDatabaseFile&& other) noexcept
    : file_(std::move(other.file_)),
      name_(std::move(other.name_)),
      fd_(std::exchange(other.fd_, -1)),
      kept_(std::exchange(other.kept_, true)),
      siblingExisted_(other.siblingExisted_) {}

NewDatabaseFile::~NewDatabaseFile() {
  if (fd_ >= 0)
    ::close(fd_);
  if (kept_)
    return;
  // Removal is best effort: whatever is left is a file under a work name, never the
  // database's own name.
  host::Unlink(file_);
  for (std::size_t i = 0; i < kSiblings.size(); ++i) {
    if (!siblingExisted_[i])
      host::Unlink(Sibling(file_, kSiblings[i]));
  }
}

void NewDatabaseFile::Sync(mode_t permissions, uid_t owner, gid_t group) {
  if (fd_ < 0)
    throw Error(err::kPathFileAccess, "The new file for '" + name_ + "' is closed.");
  // Only root may give a file away, and only a member of the group give it that group: for
  // anyone else the file stays theirs, which it was.
  if ((owner != ::geteuid() || group != ::getegid()) && ::fchown(fd_, owner, group) != 0 &&
      errno != EPERM) {
    throw ErrorFromErrno(errno, name_);
  }
  if (::fchmod(fd_, permissions) != 0)
    throw ErrorFromErrno(errno, name_);
  if (const int error = host::SyncFile(fd_, file_))
    throw ErrorFromErrno(error, name_);
}

void NewDatabaseFile::Finish(mode_t permissions, uid_t owner, gid_t group) {
  Sync(permissions, owner, group);
  Close();
}

void NewDatabaseFile::Close() {
  if (fd_ < 0)
    return;
  // Linux releases the descriptor even when close fails; EINTR loses nothing already synced.
  if (::close(std::exchange(fd_, -1)) != 0 && errno != EINTR)
    throw ErrorFromErrno(errno, name_);
}

void NewDatabaseFile::SyncDirectoryOf(const std::filesystem::path& file, std::string_view name) {
  const std::filesystem::path directory = file.parent_path().empty() ? "." : file.parent_path();
  if (const int error = host::SyncDirectory(directory))
    throw ErrorFromErrno(error, name);
}

}  // namespace platform
