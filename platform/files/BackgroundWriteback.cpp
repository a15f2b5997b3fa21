#include "platform/files/BackgroundWriteback.h"

#include <fcntl.h>

#include <chrono>
#include <system_error>

namespace platform::host {
namespace {

// Often enough that little is left for the sync, seldom enough to cost nothing noticeable.
constexpr std::chrono::milliseconds kInterval{20};

}  // namespace

BackgroundWriteback::BackgroundWriteback(int fd) noexcept : fd_(fd) {
  try {
    thread_ = std::thread([this] { Run(); });
  } catch (const std::system_error&) {
    // No thread: the sync does all of the writing, as it would without this object.
  }
}

BackgroundWriteback::~BackgroundWriteback() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_one();
  if (thread_.joinable()) {
    try {
      thread_.join();
    } catch (...) {
      // Only a join from the thread itself could fail, and nothing calls one there.
    }
  }
}

void BackgroundWriteback::Run() noexcept {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!wake_.wait_for(lock, kInterval, [this] { return stop_; })) {
    lock.unlock();
    ::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
    lock.lock();
  }
}

}  // namespace platform::host
