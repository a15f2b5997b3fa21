#include "run/SiblingNames.h"

namespace quorrel {

bool SiblingNames::Own(const MaintenanceRecord::Entry* entry, std::string_view suffix,
                       const platform::FileStatus& status) {
  if (entry == nullptr)
    return false;
  const MaintenanceRecord::Sibling* sibling = entry->Find(suffix);
  if (sibling == nullptr)
    return false;
  // A sibling whose identity was not taken (its maintenance was under way) is known by name;
  // one left behind is the program's only while it is that same file.
  if (sibling->device == 0 && sibling->inode == 0)
    return true;
  return !status.Exists() || (status.device == sibling->device && status.inode == sibling->inode);
}

}  // namespace quorrel
