#pragma once

#include <sys/stat.h>

#include <array>
#include <filesystem>
#include <optional>

#include "platform/engine/FileStamp.h"
#include "platform/engine/FileWatch.h"

namespace platform {

class SqliteConnection;

// The integrity check of a database file made ahead of its repair, while nothing holds the
// file: it runs beside the backup copy, which only reads the file too, so that the repair,
// once it holds the lock, need not read the whole file again.
//
// A verdict made without the lock stands only for the file as it was then. So the check
// watches the file (FileWatch: any write, truncation, change of attributes, rename or removal,
// by any process on this machine) from before its first read, and notes what the file is
// (device, inode, size, modification and change times, SQLite's change counter) before and
// after reading it. The repair takes the verdict only when, with its exclusive lock held,
// nothing has been seen writing to the file since the watch was set and the file is still what
// it was: then no byte of it can differ from the bytes that were checked, and none can change
// before the maintenance lets go of the lock. In every other case (a file in WAL mode or with
// a journal beside it, which only a locked reader may open; a watch that cannot be set; a
// check that found damage, or could not read; any change seen) there is no verdict and the
// repair checks under its lock, as it would without one.
//
// Move-only; never throws. Threads: Run() may be called on any thread; it touches nothing but
// the file and its own connection, which it closes before it returns.
class AdvanceCheck {
 public:
  // No verdict.
  AdvanceCheck() = default;

  // Checks the host file `file` ahead of its repair (see the class comment). Blocks while it
  // reads the whole file.
  static AdvanceCheck Run(const std::filesystem::path& file) noexcept;

  // Whether the file passed the check and stands as it was checked: nothing has written to
  // `file` since the watch was set, and it is still the file that was checked, unchanged.
  // `locked` is the connection that holds the caller's exclusive lock on `file`, through whose
  // handle the header is read: a descriptor of its own, closed again, would drop that lock
  // (POSIX). The answer is for the moment of the call, and lasts as long as the lock.
  bool StillPasses(const std::filesystem::path& file,
                   const SqliteConnection& locked) const noexcept;

 private:
  // What is compared of the file before, after and at the lock. Two equal states of the same
  // file with no write seen between them mean the same bytes.
  struct State {
    FileStamp file;
    // Bytes 18 and 19 (the write and read versions: 1 is a rollback journal, 2 WAL) and 24 to
    // 27 (the change counter) of the header.
    std::array<unsigned char, 6> header{};

    bool operator==(const State& other) const noexcept = default;
  };

  // The state of `file` now, read through a descriptor of its own; nullopt when it is no
  // regular file with a header.
  static std::optional<State> StateOf(const std::filesystem::path& file) noexcept;
  static State StateOf(const struct stat& status, const unsigned char* header) noexcept;
  FileWatch watch_;
  State checked_;
  bool passed_ = false;
};

}  // namespace platform
