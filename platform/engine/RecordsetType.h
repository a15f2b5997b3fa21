#pragma once

namespace platform {

// The kinds of cursor: the numbers are the engine's own.
enum class RecordsetType {
  Table = 1,     // a table's rows, updatable
  Dynaset = 2,   // the keys of the rows taken at opening, values read live, updatable
  Snapshot = 4,  // a read-only copy of the rows taken at opening
};

}  // namespace platform
