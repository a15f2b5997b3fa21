#pragma once

#include <filesystem>

namespace platform {

// Whether a host file holds a database that opens and passes quick_check: the last test before
// a maintenance deletes the copies it kept of a file, when the name no longer holds the very
// file the compaction verified.
class SoundDatabaseCheck {
 public:
  // True only for a regular file that SQLite opens read-only and whose quick_check answers
  // its single "ok". Every failure (missing, no database, damage, an I/O error) is false;
  // nothing is written. The check opens and closes its own connection, so the caller must hold
  // no engine lock on this very file (POSIX drops a process's locks on a file with any close).
  static bool Passes(const std::filesystem::path& file) noexcept;
};

}  // namespace platform
