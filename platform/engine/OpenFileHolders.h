#pragma once

#include <filesystem>

#include "platform/engine/FileIdentity.h"

namespace platform {

// Finds other processes that have a file open. A connection in rollback-journal mode holds no
// lock while it is idle, so the locks alone cannot tell that another program has the database
// open; the kernel's count of the file's openings, or the descriptor tables in /proc, can.
class OpenFileHolders {
 public:
  // Whether a process other than this one holds the file `file` names, whose identity is
  // `identity`. Asks the kernel first, at a cost that does not depend on the machine: this
  // process opens the file read-only (its contents untouched) and asks for a write lease,
  // which Linux grants only to the one holder of the file's only opening; the lease is
  // released at once. Granted: nobody else has the file open, whoever they are (other
  // users' processes included). Refused as busy: somebody else has it open (a descriptor,
  // a mapping, a lease of theirs). When that question cannot be asked, the answer is the
  // scan below: this process has the file open itself (its opening would count, and closing
  // a descriptor of a file drops this process's locks on it, so the file is not opened
  // then); the name no longer names `identity`, or is a link; the file is not this user's;
  // the file system offers no leases.
  static bool OtherProcessHasOpen(const std::filesystem::path& file, const FileIdentity& identity);

  // The scan: whether a process other than this one holds a descriptor on `file`. Only
  // processes whose descriptor tables this process may read are seen (those of the same
  // user, or all of them for root); a process that exits or closes the file during the scan
  // may or may not be seen. Descriptors are compared by stat, so no file is opened; the cost
  // grows with every descriptor of every process. Without /proc nothing is seen, and only
  // the locks keep other processes out.
  static bool OtherProcessHasOpen(const FileIdentity& file);
};

}  // namespace platform
