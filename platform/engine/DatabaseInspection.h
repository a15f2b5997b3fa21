#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace platform {

// A look at one database file that changes nothing: no byte of the file or of its journals is
// written, nothing is created beside it, no lock is held on it. Everything past existence and
// size is read from a private copy (InspectionCopy), on which SQLite may finish an interrupted
// transaction just as a repair would on the file itself.
class DatabaseInspection {
 public:
  struct Report {
    bool exists = false;
    // Another process has the file open (OpenFileHolders): its figures may be changing.
    bool inUse = false;
    // The file and its "-wal" and "-journal" siblings together, in bytes.
    std::int64_t sizeWithJournals = 0;
    // quick_check found nothing wrong. False also for a file SQLite does not take for a
    // database (verdict says which).
    bool sound = false;
    // "ok", or what quick_check or the opening reported.
    std::string verdict;
    // The copy did not come out steady: another program wrote while it was read.
    bool changedWhileRead = false;
    std::int64_t pageSize = 0;
    std::int64_t pageCount = 0;
    std::int64_t freePages = 0;
    // Bytes inside used pages that hold nothing, as dbstat counts them; nullopt when the
    // library has no dbstat or it could not read the file.
    std::optional<std::int64_t> unusedBytes;
    // What a compaction would reclaim: sizeWithJournals less the size of a compacted copy
    // (made from the private copy by the engine's own compaction), never below 0; nullopt
    // for a file that is not sound, which a repair would rebuild before any compaction.
    std::optional<std::int64_t> reclaimableBytes;
    // Why a sound file has no reclaimableBytes: the trial compaction failed (a full
    // temporary filesystem, say). Empty otherwise.
    std::string compactionProblem;
  };

  // Looks at the host file `file`, copying it under `temporaryRoot` (which needs room for
  // the file twice over). A missing file gives a report with exists false and nothing else.
  // Throws platform::Error only when the file cannot be looked at at all (75 when it is no
  // regular file or cannot be read; 57 and 61 from the copy).
  static Report Inspect(const std::filesystem::path& file,
                        const std::filesystem::path& temporaryRoot);
};

}  // namespace platform
