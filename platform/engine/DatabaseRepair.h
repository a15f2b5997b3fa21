#pragma once

#include <filesystem>
#include <memory>
#include <string_view>

#include "platform/engine/AdvanceCheck.h"
#include "platform/engine/FileIdentity.h"
#include "platform/engine/RepairReport.h"

struct stat;

namespace platform {

class MaintenanceLock;

// The repair of one database file in place (see DatabaseEngine::RepairDatabase for what the
// caller is promised).
//
// The order of the steps:
//  1. stat: 3024 when there is no such file, 3343 when it is empty; 3356 when another process
//     has it open (OpenFileHolders). Nothing has been touched yet.
//  2. One connection, read-write and in exclusive locking mode, reads the header: SQLite rolls
//     a hot journal back and replays a WAL here. A WAL file that another connection has open
//     answers busy: 3356. A header SQLite refuses sends the file to step 6.
//  3. In WAL mode: checkpoint(TRUNCATE) and switch to journal_mode=DELETE; either answering
//     busy means another connection reads or writes the file: 3356.
//  4. The connection takes the exclusive lock and keeps it (MaintenanceLock) until the caller
//     lets go: from here on no other connection commits to the file.
//  5. integrity_check (or the verdict of the check made ahead of the repair, when it still
//     stands with the lock held: AdvanceCheck): "ok" ends the repair; anything else, or an error
//     from the check itself that is a sign of damage (IsDamage), is damage: the file is salvaged
//     (Salvage) into a new file beside it.
//  6. A file whose header is refused is salvaged from a copy with a rebuilt header
//     (DatabaseHeader) when its pages are SQLite pages, else it is 3343 and left as it was.
//  7. The new file is complete, checked and synced, gets the old one's permission bits, is
//     locked, and is renamed over the old one; then the directory is synced. A journal left
//     beside the old file is removed first, so that it can never be paired with the new one.
// A failure at any step leaves the file as it was, or as SQLite's own recovery left it.
//
// A read, write or sync that the disk fails, a full disk, and a file SQLite cannot open or
// may not write (IsIoFailure) are never taken for damage, at any step: they end the repair
// with 57, 61, 3027 or 3000 (never 3024: the file was there at step 1), so that a passing
// fault cannot make a salvage drop what it failed to read.
class DatabaseRepair {
 public:
  // Repairs the host file `file`; `name` is its path in the caller's form, for descriptions.
  // Returns the lock that holds the repaired file, and tells in `report` what was done.
  static std::unique_ptr<MaintenanceLock> Run(const std::filesystem::path& file,
                                              std::string_view name, RepairReport& report,
                                              const AdvanceCheck& ahead = {});

 private:
  // Steps 2 to 7, for the file that step 1 found.
  static std::unique_ptr<MaintenanceLock> RepairFound(
      const std::filesystem::path& file, std::string_view name, const struct stat& status,
      const FileIdentity& identity, RepairReport& report, const AdvanceCheck& ahead);
};

}  // namespace platform
