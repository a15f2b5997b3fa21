#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

namespace platform::host {

// While another writer (SQLite) fills a new file, has the kernel start writing what is in the
// page cache of the file to the disk every few milliseconds, so that the sync that follows
// the writing finds most of it written: the disk then works while the writer is still busy
// rather than after it. A hint only: sync_file_range makes nothing durable (it neither writes
// metadata nor flushes the disk's cache), its failures are ignored, and the caller's sync is
// what makes the file durable and reports an error.
//
// The thread runs from construction to destruction, which stops it and waits for it; the
// descriptor must stay open until then. Where no thread can be started there is no nudging,
// which changes nothing but the time the sync takes. Not copyable or movable.
class BackgroundWriteback {
 public:
  explicit BackgroundWriteback(int fd) noexcept;
  ~BackgroundWriteback();
  BackgroundWriteback(const BackgroundWriteback&) = delete;
  BackgroundWriteback& operator=(const BackgroundWriteback&) = delete;

 private:
  void Run() noexcept;

  int fd_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace platform::host
