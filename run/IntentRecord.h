#pragma once

#include <string_view>
#include <vector>

#include "run/MaintenanceRecord.h"

namespace quorrel {

// The run's side of the maintenance record for the one file under work: what it is about to
// make, what it has done, and what it left. Every change is on disk before the call returns.
class IntentRecord {
 public:
  explicit IntentRecord(MaintenanceRecord record) : record_(std::move(record)) {}

  // Before anything of the listed file is changed. Refuses with 75 ("... is held by a file
  // Quorrel did not make"), changing nothing, when the backup copy's name or one of its
  // journals' names is taken by a file that the record does not name as the program's own:
  // the copy would replace it. A backup copy of its own that an earlier run left is replaced
  // only when the listed name holds a sound database (else 75 too, both kept). Then records that
  // the file is under maintenance and which siblings the run is about to make: the backup copy, and
  // the compacted and set-aside files unless a file the program did not make holds their names (the
  // compaction and the rename then fail on it as they always have, and it stays someone else's).
  void Begin(std::string_view listedName, std::string_view fileStem) const;
  // After a step that changes what a recovery may use.
  void Mark(std::string_view listedName, MaintenanceRecord::Step step) const;
  // When the file's maintenance is over, however it ended: the siblings it made that are still
  // on disk stay recorded as its own, each with its identity; with none left the entry goes.
  // Without an entry for the file, nothing happens. `backupKept`: the run kept the backup copy
  // for the user (a repair that could not read everything); it is marked so, and no later copy
  // replaces it.
  void End(std::string_view listedName, bool backupKept = false) const;

  const MaintenanceRecord& Record() const { return record_; }

  // The siblings of `entry` that are still on disk and still its own, each with the identity
  // it has now (a sibling of which only a journal is left, by name alone).
  static std::vector<MaintenanceRecord::Sibling> StillOnDisk(const MaintenanceRecord::Entry& entry);

 private:
  MaintenanceRecord record_;
};

}  // namespace quorrel
