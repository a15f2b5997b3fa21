#pragma once

#include <array>
#include <string>
#include <string_view>

#include "platform/files/FileStatus.h"
#include "run/MaintenanceRecord.h"

namespace quorrel {

// The temporary siblings of a listed file, and which of them are the program's own.
struct SiblingNames {
  static constexpr const char* kBackup = "RVB";
  static constexpr const char* kCompacted = "APB";
  static constexpr const char* kSetAside = "CRB";
  static constexpr std::array<const char*, 3> kAll = {kBackup, kCompacted, kSetAside};
  // The journals that travel with a database file of any name.
  static constexpr std::array<const char*, 2> kJournals = {"-wal", "-journal"};

  // Whether the file `status` (the sibling `suffix` of the entry's file) is one that `entry`
  // names as the program's own: named there, and, when its identity was recorded, the same
  // file still. A null entry names nothing.
  static bool Own(const MaintenanceRecord::Entry* entry, std::string_view suffix,
                  const platform::FileStatus& status);
};

}  // namespace quorrel
