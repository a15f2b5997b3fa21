#include "platform/engine/OpenFileHolders.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <string_view>

namespace platform {
namespace {

// Owns a descriptor; closes it once.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0)
      ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  int Get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_;
};

// Calls `visit` with the name of every entry of an open directory, "." and ".." left out,
// reading the entries straight into a buffer on the stack (no allocation per entry). Stops
// early when `visit` answers true, and answers whether it did.
template <typename Visit>
bool AnyEntry(int directory, Visit&& visit) {
  alignas(dirent64) char buffer[16384];
  for (;;) {
    const ssize_t length = ::getdents64(directory, buffer, sizeof buffer);
    if (length <= 0)
      return false;  // the end, or a process that went away meanwhile
    for (ssize_t at = 0; at < length;) {
      const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
      at += entry->d_reclen;
      const std::string_view name(entry->d_name);
      if (name == "." || name == "..")
        continue;
      if (visit(name))
        return true;
    }
  }
}

bool IsProcessId(std::string_view name, pid_t& pid) {
  if (name.empty())
    return false;
  const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
  return error == std::errc() && end == name.data() + name.size();
}

bool Is(const struct stat& status, const FileIdentity& file) {
  return status.st_dev == file.device && status.st_ino == file.inode;
}

bool ProcessHasOpen(int proc, pid_t pid, const FileIdentity& file) {
  char path[32];
  std::snprintf(path, sizeof path, "%d/fd", static_cast<int>(pid));
  // A process that is gone, or whose table we may not read, holds nothing we can see.
  const Descriptor descriptors(::openat(proc, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!descriptors)
    return false;
  return AnyEntry(descriptors.Get(), [&](std::string_view name) {
    // stat follows the descriptor's link to the open file itself, even when its name has
    // been removed, without opening it; relative to the table's own directory, so that only
    // the entry's name is looked up. Names from getdents64 end in a NUL.
    struct stat status {};
    if (::fstatat(descriptors.Get(), name.data(), &status, 0) != 0)
      return false;
    return Is(status, file);
  });
}

// Whether this process holds a descriptor on `file`, by fstat of each of its own; true when
// that cannot be told, which keeps the caller from opening the file.
bool ThisProcessHasOpen(const FileIdentity& file) {
  const Descriptor own(::open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!own)
    return true;
  return AnyEntry(own.Get(), [&](std::string_view name) {
    int fd = -1;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), fd);
    if (error != std::errc() || fd == own.Get())
      return false;
    struct stat status {};
    return ::fstat(fd, &status) == 0 && Is(status, file);
  });
}

enum class LeaseAnswer { NotHeld, Held, Unknown };

// Asks the kernel through a write lease whether anybody but this process has the file open.
// The caller has made sure this process has no descriptor on it.
LeaseAnswer AskByLease(const std::filesystem::path& path, const FileIdentity& identity) {
  // Non-blocking: a lease somebody else holds would otherwise make the open wait for it to
  // be broken; without access time, which only the owner may ask for (as for the lease); not
  // through a link, so that a name swapped for a link to a device opens nothing.
  const Descriptor fd(
      ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOATIME | O_NOFOLLOW));
  if (!fd)
    return errno == EWOULDBLOCK ? LeaseAnswer::Held : LeaseAnswer::Unknown;
  struct stat status {};
  if (::fstat(fd.Get(), &status) != 0 || !S_ISREG(status.st_mode) || !Is(status, identity))
    return LeaseAnswer::Unknown;
  // Another process that opens the file while the lease is held makes the kernel tell this one
  // with a signal, SIGIO unless told otherwise, whose default action ends the process; SIGURG
  // is ignored by default. The opener waits only until the lease is let go, at once.
  if (::fcntl(fd.Get(), F_SETSIG, SIGURG) != 0)
    return LeaseAnswer::Unknown;
  if (::fcntl(fd.Get(), F_SETLEASE, F_WRLCK) == 0) {
    ::fcntl(fd.Get(), F_SETLEASE, F_UNLCK);
    return LeaseAnswer::NotHeld;
  }
  // Busy: an opening other than ours, a mapping or another lease. Anything else (not our
  // file, leases disabled, a file system without them) leaves the question open.
  return errno == EAGAIN ? LeaseAnswer::Held : LeaseAnswer::Unknown;
}

}  // namespace

bool OpenFileHolders::OtherProcessHasOpen(const std::filesystem::path& file,
                                          const FileIdentity& identity) {
  if (!ThisProcessHasOpen(identity)) {
    switch (AskByLease(file, identity)) {
      case LeaseAnswer::NotHeld:
        return false;
      case LeaseAnswer::Held:
        return true;
      case LeaseAnswer::Unknown:
        break;
    }
  }
  return OtherProcessHasOpen(identity);
}

bool OpenFileHolders::OtherProcessHasOpen(const FileIdentity& file) {
  const Descriptor proc(::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!proc)
    return false;
  const pid_t self = ::getpid();
  return AnyEntry(proc.Get(), [&](std::string_view name) {
    pid_t pid = 0;
    return IsProcessId(name, pid) && pid != self && ProcessHasOpen(proc.Get(), pid, file);
  });
}

}  // namespace platform
