#pragma once

#include <cstdint>
#include <vector>

#include "platform/engine/page/RecordValue.h"

namespace platform::page {

// A record decoded from a leaf page found by scanning the file.
struct FoundRecord {
  std::uint32_t page = 0;
  // The top-most page above `page` that the file's interior pages lead to (the root of its
  // b-tree when the tree above it is intact), or 0 when the pages above it contradict each
  // other.
  std::uint32_t top = 0;
  // From a table b-tree leaf (with a rowid), else from an index b-tree leaf (an index entry,
  // or a row of a WITHOUT ROWID table).
  bool table = false;
  std::int64_t rowid = 0;
  std::vector<RecordValue> values;
};

}  // namespace platform::page
