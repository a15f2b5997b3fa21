#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "run/MaintenanceRecord.h"

namespace quorrel {

// Brings a listed file that the maintenance record knows of back to a sound state before
// anything else is done with it, from the record and from what is on disk:
//
//  1. After an interrupted maintenance, the work files of its own beside the file go: the
//     copy's hidden temporaries (".quorrel-copy-XXXXXX") and the repair's salvage and scratch
//     files of the listed file.
//  2. When the listed name is missing, the best of the program's own siblings that opens as a
//     database and passes quick_check takes it: the compacted file if its compaction was
//     complete, else the set-aside file, else the backup copy if its copy was complete (a
//     backup copy whose copy was cut short may lack the journal its file had, and is never
//     used). Journals travel with it.
//  3. Only when the listed name then holds a regular file that opens as a database and passes
//     quick_check are the compacted and set-aside files of its own deleted, and the backup
//     copy too after an interrupted maintenance (one left behind after an error stays, and the
//     next copy replaces it). Otherwise nothing more is deleted.
//  4. The record is brought up to date: the entry goes when no sibling of its own is left.
//
// Files of a sibling's name that the record does not name are never touched. Failures of the
// file services are raised as they are; the record is then left as it was, so that a later
// recovery starts again.
class FileRecovery {
 public:
  struct Report {
    std::string action;  // what was found and done, for the log row's Action
    bool sound = false;  // the listed name holds a sound database now
  };

  explicit FileRecovery(MaintenanceRecord record) : record_(std::move(record)) {}

  // Recovers the file listed as `listedName`. A report when the record had an interrupted
  // maintenance of it or something was done; nullopt when there was nothing to do.
  std::optional<Report> Recover(std::string_view listedName) const;

  // Recovers every file the record holds an interrupted maintenance of, each with its log
  // row (AddLogEntry: "Ok" when the listed name holds a sound database afterwards, else
  // "Error"). For start-up. Raises nothing: a file that cannot be recovered now gets an
  // error row and is tried again when a run reaches it.
  void RecoverInterrupted() const;

  // RecoverInterrupted() over the record in the program directory: at start-up, once the
  // engine is configured and before anything else touches a listed file. Raises nothing.
  static void AtStartUp();

  // Whether the drive path names a regular, non-empty file that opens as a database and
  // passes quick_check.
  static bool Sound(std::string_view drivePath);

 private:
  MaintenanceRecord record_;
};

}  // namespace quorrel
