#include "platform/engine/FileWatch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace platform {
namespace {

// Everything that changes the bytes of the file or what the name refers to.
constexpr std::uint32_t kWatched =
    IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVE_SELF | IN_DELETE_SELF;

// The process's one inotify instance and what its events have told of each watch.
struct Instance {
  std::mutex mutex;
  int fd = -1;
  // Each live watch's descriptor, and whether an event has been seen for it.
  std::unordered_map<int, bool> changed;
  std::uint64_t overflows = 0;

  // Reads every event queued so far. Events of watches already ended (among them the
  // IN_IGNORED that their removal queues) are dropped. Called with the mutex held.
  void Drain() {
    alignas(inotify_event) char buffer[4096];
    for (;;) {
      const ssize_t got = ::read(fd, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR)
        continue;
      if (got <= 0)
        return;
      for (ssize_t at = 0; at < got;) {
        inotify_event event{};
        std::copy(buffer + at, buffer + at + sizeof event, reinterpret_cast<char*>(&event));
        if (event.mask & IN_Q_OVERFLOW)
          ++overflows;
        if (const auto watch = changed.find(event.wd); watch != changed.end())
          watch->second = true;
        at += static_cast<ssize_t>(sizeof event + event.len);
      }
    }
  }
};

// Made on first use and never destroyed: see the class comment.
Instance& Shared() {
  static Instance* const instance = [] {
    auto* made = new Instance;
    made->fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    return made;
  }();
  return *instance;
}

}  // namespace

FileWatch FileWatch::Start(const std::filesystem::path& file) noexcept {
  Instance& instance = Shared();
  const std::lock_guard<std::mutex> lock(instance.mutex);
  FileWatch watch;
  if (instance.fd < 0)
    return watch;
  // IN_MASK_CREATE: a file watched already would share that watch's descriptor, and the first
  // of the two to end would end the other's too.
  const int descriptor = ::inotify_add_watch(instance.fd, file.c_str(), kWatched | IN_MASK_CREATE);
  if (descriptor < 0)
    return watch;
  try {
    instance.Drain();
    instance.changed[descriptor] = false;
  } catch (...) {
    ::inotify_rm_watch(instance.fd, descriptor);
    return watch;
  }
  watch.descriptor_ = descriptor;
  watch.overflowsAtStart_ = instance.overflows;
  return watch;
}

FileWatch::FileWatch(FileWatch&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)),
      overflowsAtStart_(other.overflowsAtStart_) {}

FileWatch& FileWatch::operator=(FileWatch&& other) noexcept {
  if (this != &other) {
    End();
    descriptor_ = std::exchange(other.descriptor_, -1);
    overflowsAtStart_ = other.overflowsAtStart_;
  }
  return *this;
}

FileWatch::~FileWatch() {
  End();
}

void FileWatch::End() noexcept {
  if (descriptor_ < 0)
    return;
  Instance& instance = Shared();
  const std::lock_guard<std::mutex> lock(instance.mutex);
  ::inotify_rm_watch(instance.fd, descriptor_);
  instance.changed.erase(std::exchange(descriptor_, -1));
}

bool FileWatch::ChangeSeen() const noexcept {
  if (descriptor_ < 0)
    return true;
  Instance& instance = Shared();
  const std::lock_guard<std::mutex> lock(instance.mutex);
  instance.Drain();
  const auto watch = instance.changed.find(descriptor_);
  return watch == instance.changed.end() || watch->second ||
         instance.overflows != overflowsAtStart_;
}

}  // namespace platform
