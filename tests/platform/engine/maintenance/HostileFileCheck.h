#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <string_view>

namespace platform {
class DatabaseEngine;
}

namespace quorrel::test {

// How long one hostile file may take to be repaired and compacted before its child is ended.
// A limit that only a hang reaches, not a measure of speed.
inline constexpr unsigned kHostileFileLimitSeconds = 20;

// The engine's numbers that a hostile file may end with: no database (3343), a salvage that
// could not make a sound file (3000), and a file SQLite will only read (3027: its header says
// a later version wrote it). A number for a failed disk (57, 61) or a missing file (3024)
// would be a hostile file taken for something it is not.
bool IsHostileFileError(int number);

// Repairs `listed` and compacts it into `compacted`, then lets go of the lock. Answers "ok"
// followed by what the repair reports, for RunInChild; errors propagate.
std::string RepairAndCompact(platform::DatabaseEngine& engine, std::string_view listed,
                             std::string_view compacted);

// Every row of every table of `file` that a plain read gives, each as "table|key|values"
// with SQLite's quote() of every value; nothing of what cannot be read.
std::set<std::string> ReadableRows(const std::filesystem::path& file);

struct HostileVerdict {
  bool acceptable = false;
  bool sound = false;   // repaired and compacted into sound files
  int errorNumber = 0;  // the error it ended with, when it did
  std::string text;     // what was wrong, for the failure message
};

// Judges what RepairAndCompact answered for a hostile file. Acceptable: an engine error of
// IsHostileFileError with `listed` as `sourceCopy` but for the header fields SQLite keeps
// itself (journal mode, change counter, page count); or "ok" with `listed` and
// `compacted` passing integrity_check, holding no row that the source did not have. A row
// the source had is one of `knownRows` (the rows of the database it was made from), or one
// that a lookup by its key or a scan in `sourceCopy` (the hostile file as it was) gives; when
// `header` is given, also `sourceCopy` with those first bytes (a header the repair rebuilt).
HostileVerdict Judge(const std::string& answer, const std::filesystem::path& listed,
                     const std::filesystem::path& compacted,
                     const std::filesystem::path& sourceCopy,
                     const std::set<std::string>& knownRows, const std::string& header = {});

}  // namespace quorrel::test
