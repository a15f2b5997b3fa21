#include "platform/files/HostIo.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <limits>
#include <vector>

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

int ReadWrite(int from, int to) {
  std::vector<char> buffer(1 << 20);
  for (;;) {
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
  }
}

// 0 when done, -1 when the kernel cannot do it for these files before a byte has moved (the
// caller goes on with reads and writes), else the errno.
int CopyFileRange(int from, int to) {
  bool moved = false;
  for (;;) {
    const ssize_t copied = ::copy_file_range(from, nullptr, to, nullptr, 1 << 30, 0);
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
  }
}

}  // namespace

int CopyContents(int from, int to, CopyMethod first) {
  if (first == CopyMethod::kReflink) {
    if (::ioctl(to, FICLONE, from) == 0) {
      return 0;
    }
    if (!Unsupported(errno)) {
      return errno;
    }
  }
  if (first != CopyMethod::kReadWrite) {
    const int result = CopyFileRange(from, to);
    if (result >= 0) {
      return result;
    }
  }
  return ReadWrite(from, to);
}

int SyncDirectory(const std::filesystem::path& directory) {
  UniqueFd fd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.Valid()) {
    return errno;
  }
  // Some filesystems cannot sync a directory (EINVAL); they keep no more than they write.
  if (::fsync(fd.Get()) != 0 && errno != EINVAL) {
    return errno;
  }
  return fd.Close();
}

int RenameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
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
