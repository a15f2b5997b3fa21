#pragma once

#include <cstdint>
#include <filesystem>

namespace platform {

// A watch on one file for whatever changes its bytes or what its name refers to: a write, a
// truncation, a change of attributes, a rename or removal of the file, by any process on this
// machine (inotify). Reads and openings are not changes.
//
// All watches share one inotify instance that lives as long as the process: closing an
// instance waits for a grace period of the kernel's (some milliseconds), which one instance per
// file would add to every file's maintenance. Removing a watch from the shared instance costs
// nothing of the kind. Thread-safe: watches may be started, asked and ended on any thread.
//
// Move-only; never throws. A watch that could not be set (no inotify, the limit of watches
// reached, the file already watched by another FileWatch) is invalid and reports a change
// whenever it is asked, so that nothing is ever taken for unchanged unseen.
class FileWatch {
 public:
  FileWatch() = default;
  // Watches the file `file` names now.
  static FileWatch Start(const std::filesystem::path& file) noexcept;
  FileWatch(FileWatch&& other) noexcept;
  FileWatch& operator=(FileWatch&& other) noexcept;
  FileWatch(const FileWatch&) = delete;
  FileWatch& operator=(const FileWatch&) = delete;
  ~FileWatch();

  bool Valid() const noexcept { return descriptor_ >= 0; }
  // Whether anything has changed the file since the watch was set; true too when the watch
  // cannot tell (invalid, or the kernel's queue of events overflowed meanwhile).
  bool ChangeSeen() const noexcept;

 private:
  void End() noexcept;

  // The watch's descriptor in the shared instance; -1 when there is none.
  int descriptor_ = -1;
  // The shared instance's count of overflows when the watch was set.
  std::uint64_t overflowsAtStart_ = 0;
};

}  // namespace platform
