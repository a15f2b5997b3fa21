#include "platform/files/HostIo.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "platform/files/HostFaults.h"
#include "platform/files/UniqueFd.h"

namespace platform::host {
namespace {

// Errors that mean "not this way here", after which the next way is tried.
bool Unsupported(int errnum) {
  return errnum == EOPNOTSUPP || errnum == ENOTTY || errnum == EXDEV || errnum == EINVAL ||
         errnum == ENOSYS || errnum == EBADF || errnum == ETXTBSY || errnum == EPERM;
}

int WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return errno;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return 0;
}

// How much of a copy is handed to the disk at a time by EarlyWriteback.
constexpr off_t kWritebackBytes = off_t{8} << 20;

// Has the kernel start writing a copy's pages to the disk while later ones are still being
// copied, so that the sync that makes the copy durable finds little left to write: each
// stretch of kWritebackBytes goes to the disk as soon as it is complete, and the copy waits
// for the stretch before it, which also keeps at most two stretches of the copy unwritten in
// memory. A hint only: sync_file_range makes nothing durable (it neither writes the file's
// metadata nor flushes the disk's cache), its failures are ignored, and the caller's sync is
// what reports an error.
class EarlyWriteback {
 public:
  explicit EarlyWriteback(int fd) : fd_(fd) {}

  void Copied(std::size_t bytes) {
    copied_ += static_cast<off_t>(bytes);
    while (copied_ - started_ >= kWritebackBytes) {
      ::sync_file_range(fd_, started_, kWritebackBytes, SYNC_FILE_RANGE_WRITE);
      if (started_ >= kWritebackBytes) {
        ::sync_file_range(
            fd_, started_ - kWritebackBytes, kWritebackBytes,
            SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
      }
      started_ += kWritebackBytes;
    }
  }

 private:
  int fd_;
  off_t copied_ = 0;
  off_t started_ = 0;
};

int ReadWrite(int from, int to, const std::filesystem::path& toPath) {
  std::vector<char> buffer(kCopyChunkBytes);
  EarlyWriteback writeback(to);
  for (;;) {
    if (const int fault = CheckHostCall(HostCall::kCopyChunk, toPath)) {
      return fault;
    }
    const ssize_t got = ::read(from, buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      return errno;
    }
    if (got == 0) {
      return 0;
    }
    if (const int error = WriteAll(to, buffer.data(), static_cast<std::size_t>(got))) {
      return error;
    }
    writeback.Copied(static_cast<std::size_t>(got));
  }
}

// 0 when done, -1 when the kernel cannot do it for these files before a byte has moved (the
// caller goes on with reads and writes), else the errno.
int CopyFileRange(int from, int to, const std::filesystem::path& toPath) {
  bool moved = false;
  EarlyWriteback writeback(to);
  for (;;) {
    if (const int fault = CheckHostCall(HostCall::kCopyChunk, toPath)) {
      return fault;
    }
    const ssize_t copied = ::copy_file_range(from, nullptr, to, nullptr, kCopyChunkBytes, 0);
    if (copied < 0) {
      if (errno == EINTR) {
        continue;
      }
      return (!moved && Unsupported(errno)) ? -1 : errno;
    }
    if (copied == 0) {
      return 0;
    }
    moved = true;
    writeback.Copied(static_cast<std::size_t>(copied));
  }
}

}  // namespace

int CopyContents(int from, int to, const std::filesystem::path& toPath, CopyMethod first) {
  if (first == CopyMethod::kReflink) {
    if (const int fault = CheckHostCall(HostCall::kCopyChunk, toPath)) {
      return fault;
    }
    if (::ioctl(to, FICLONE, from) == 0) {
      // The whole file was one stretch; this is the boundary at its end.
      return CheckHostCall(HostCall::kCopyChunk, toPath);
    }
    if (!Unsupported(errno)) {
      return errno;
    }
  }
  if (first != CopyMethod::kReadWrite) {
    const int result = CopyFileRange(from, to, toPath);
    if (result >= 0) {
      return result;
    }
  }
  return ReadWrite(from, to, toPath);
}

int CreateNew(const std::filesystem::path& path, mode_t mode, UniqueFd& out) {
  if (const int fault = CheckHostCall(HostCall::kCreate, path)) {
    return fault;
  }
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    return errno;
  }
  out = UniqueFd(fd);
  return 0;
}

int CreateTemporary(const std::filesystem::path& directory, std::string_view prefix, mode_t mode,
                    UniqueFd& out, std::filesystem::path& name) {
  static constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device seed;
  std::mt19937 random(seed());
  std::uniform_int_distribution<std::size_t> pick(0, kLetters.size() - 1);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string leaf(prefix);
    for (int i = 0; i < 8; ++i) {
      leaf += kLetters[pick(random)];
    }
    const std::filesystem::path candidate = directory / leaf;
    const int error = CreateNew(candidate, mode, out);
    if (error == EEXIST) {
      continue;
    }
    if (error == 0) {
      name = candidate;
    }
    return error;
  }
  return EEXIST;
}

int SyncFile(int fd, const std::filesystem::path& path) {
  if (const int fault = CheckHostCall(HostCall::kSyncFile, path)) {
    return fault;
  }
  return ::fsync(fd) == 0 ? 0 : errno;
}

int SyncFileData(int fd, const std::filesystem::path& path) {
  if (const int fault = CheckHostCall(HostCall::kSyncFile, path)) {
    return fault;
  }
  return ::fdatasync(fd) == 0 ? 0 : errno;
}

int AppendChunk(int fd, const std::filesystem::path& path, std::string_view data) {
  if (const int fault = CheckHostCall(HostCall::kCopyChunk, path)) {
    return fault;
  }
  return WriteAll(fd, data.data(), data.size());
}

int WriteAt(int fd, const std::filesystem::path& path, std::string_view data, off_t offset) {
  if (const int fault = CheckHostCall(HostCall::kWriteInPlace, path)) {
    return fault;
  }
  while (!data.empty()) {
    const ssize_t written = ::pwrite(fd, data.data(), data.size(), offset);
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return errno;
    }
    data.remove_prefix(static_cast<std::size_t>(written));
    offset += static_cast<off_t>(written);
  }
  return 0;
}

int Truncate(int fd, const std::filesystem::path& path, off_t size) {
  if (const int fault = CheckHostCall(HostCall::kTruncate, path)) {
    return fault;
  }
  int result = 0;
  do {
    result = ::ftruncate(fd, size);
  } while (result != 0 && errno == EINTR);
  return result == 0 ? 0 : errno;
}

int SyncDirectory(const std::filesystem::path& directory) {
  UniqueFd fd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.Valid()) {
    return errno;
  }
  // Some filesystems cannot sync a directory (EINVAL); they keep no more than they write.
  // A fault that the hook answers is taken as the host's own answer, EINVAL included.
  int error = CheckHostCall(HostCall::kSyncDirectory, directory);
  if (error == 0 && ::fsync(fd.Get()) != 0) {
    error = errno;
  }
  if (error != 0 && error != EINVAL) {
    return error;
  }
  return fd.Close();
}

int Unlink(const std::filesystem::path& path) {
  if (const int fault = CheckHostCall(HostCall::kUnlink, path)) {
    return fault;
  }
  return ::unlink(path.c_str()) == 0 ? 0 : errno;
}

int Rename(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (const int fault = CheckHostCall(HostCall::kRename, from)) {
    return fault;
  }
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int RenameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (const int fault = CheckHostCall(HostCall::kRename, from)) {
    return fault;
  }
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
    return 0;
  }
  if (errno != EINVAL && errno != ENOSYS) {
    return errno;
  }
  struct stat status {};
  if (::lstat(from.c_str(), &status) != 0) {
    return errno;
  }
  if (!S_ISDIR(status.st_mode)) {
    if (::link(from.c_str(), to.c_str()) == 0) {
      if (::unlink(from.c_str()) == 0) {
        return 0;
      }
      const int error = errno;
      ::unlink(to.c_str());  // back to one name, the old one
      return error;
    }
    if (errno != EPERM && errno != EOPNOTSUPP) {
      return errno;
    }
  }
  if (::lstat(to.c_str(), &status) == 0) {
    return EEXIST;
  }
  if (errno != ENOENT) {
    return errno;
  }
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

std::int32_t CappedFreeBytes(std::uint64_t blocks, std::uint64_t blockSize) {
  constexpr std::uint64_t kCap = std::numeric_limits<std::int32_t>::max();
  std::uint64_t bytes = 0;
  if (__builtin_mul_overflow(blocks, blockSize, &bytes) || bytes > kCap) {
    return static_cast<std::int32_t>(kCap);
  }
  return static_cast<std::int32_t>(bytes);
}

}  // namespace platform::host
