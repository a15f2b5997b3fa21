#pragma once

#include "platform/engine/FileIdentity.h"

namespace platform {

// Finds other processes that have a file open. A connection in rollback-journal mode holds no
// lock while it is idle, so the locks alone cannot tell that another program has the database
// open; the descriptor tables in /proc can.
class OpenFileHolders {
 public:
  // Whether a process other than this one holds a descriptor on `file`. Only processes whose
  // descriptor tables this process may read are seen (those of the same user, or all of them
  // for root); a process that exits or closes the file during the scan may or may not be seen.
  // Descriptors are compared by stat, so no file is opened. Without /proc nothing is seen, and
  // only the locks keep other processes out.
  static bool OtherProcessHasOpen(const FileIdentity& file);
};

}  // namespace platform
