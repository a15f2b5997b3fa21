#include "platform/engine/InspectionCopy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

#include "platform/core/Error.h"
#include "platform/core/ErrorNumber.h"
#include "platform/files/ErrorFromErrno.h"
#include "platform/files/UniqueFd.h"

namespace platform {
namespace {

// The suffixes of the files that make up one database: SQLite pairs a journal with its
// database by name alone, so the copies keep them. "-shm" is rebuilt from the WAL by SQLite
// and is not part of the database's contents.
constexpr std::array<const char*, 3> kParts = {"", "-wal", "-journal"};
constexpr const char* kCopyName = "database";
constexpr int kAttempts = 3;

// What a part looked like: missing, or its size and modification time. Two looks that are
// equal mean nothing was written in between, as far as the host can tell.
struct Look {
  bool present = false;
  off_t size = 0;
  timespec modified{};
  ino_t inode = 0;

  bool operator==(const Look& other) const {
    return present == other.present && size == other.size &&
           modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec &&
           inode == other.inode;
  }
};

Look LookAt(const std::filesystem::path& file) {
  struct stat status {};
  if (::stat(file.c_str(), &status) != 0)
    return {};
  return {true, status.st_size, status.st_mtim, status.st_ino};
}

std::vector<Look> LookAtAll(const std::filesystem::path& original) {
  std::vector<Look> looks;
  looks.reserve(kParts.size());
  for (const char* suffix : kParts)
    looks.push_back(LookAt(original.string() + suffix));
  return looks;
}

// Copies `from` to the new file `to` by reading and writing; false when `from` has vanished
// in the meantime (a journal that its connection deleted), which is not an error.
bool CopyPart(const std::filesystem::path& from, const std::filesystem::path& to) {
  UniqueFd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
  if (!in.Valid()) {
    if (errno == ENOENT)
      return false;
    throw ErrorFromErrno(errno, from.string());
  }
  UniqueFd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR));
  if (!out.Valid())
    throw ErrorFromErrno(errno, to.string());
  std::vector<char> buffer(1 << 20);
  for (;;) {
    const ssize_t count = ::read(in.Get(), buffer.data(), buffer.size());
    if (count < 0) {
      if (errno == EINTR)
        continue;
      throw ErrorFromErrno(errno, from.string());
    }
    if (count == 0)
      break;
    ssize_t done = 0;
    while (done < count) {
      const ssize_t written =
          ::write(out.Get(), buffer.data() + done, static_cast<std::size_t>(count - done));
      if (written < 0) {
        if (errno == EINTR)
          continue;
        throw ErrorFromErrno(errno, to.string());
      }
      done += written;
    }
  }
  if (const int error = out.Close(); error != 0)
    throw ErrorFromErrno(error, to.string());
  return true;
}

void RemoveQuietly(const std::filesystem::path& path) noexcept {
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

}  // namespace

InspectionCopy::InspectionCopy(const std::filesystem::path& original,
                               const std::filesystem::path& temporaryRoot) {
  std::string pattern = (temporaryRoot / "quorrel-check-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw Error(err::kPathFileAccess, "Path/File access error: no temporary directory under " +
                                          temporaryRoot.string() + " (" +
                                          std::generic_category().message(errno) + ")");
  }
  directory_ = pattern;
  database_ = directory_ / kCopyName;
  try {
    for (int attempt = 0; attempt < kAttempts && !steady_; ++attempt) {
      for (const char* suffix : kParts)
        RemoveQuietly(database_.string() + suffix);
      const std::vector<Look> before = LookAtAll(original);
      if (!before.front().present)
        throw ErrorFromErrno(ENOENT, original.string());
      for (std::size_t i = 0; i < kParts.size(); ++i) {
        if (before[i].present)
          CopyPart(original.string() + kParts[i], database_.string() + kParts[i]);
      }
      steady_ = LookAtAll(original) == before;
    }
  } catch (...) {
    RemoveQuietly(directory_);
    throw;
  }
}

InspectionCopy::~InspectionCopy() {
  RemoveQuietly(directory_);
}

}  // namespace platform
