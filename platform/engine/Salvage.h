#pragma once

#include <cstdint>
#include <filesystem>

namespace platform {

class SqliteConnection;

// Rebuilds a damaged database, object by object and row by row, into a new file.
class Salvage {
 public:
  struct Outcome {
    // Entries of the schema that could be read (tables, indexes, views, triggers).
    std::int64_t schemaEntries = 0;
    std::int64_t rowsCopied = 0;
    // Rows read but refused by the new file's constraints (damage can leave duplicates).
    std::int64_t rowsRefused = 0;
    // Places in the schema or in a table where reading failed and rows were skipped.
    std::int64_t unreadableRanges = 0;
    // Schema entries whose statement the new file refused (e.g. a unique index that the
    // salvaged rows break); their tables' rows are kept. The sum of the four counts below.
    std::int64_t objectsSkipped = 0;
    std::int64_t tablesSkipped = 0;
    std::int64_t indexesSkipped = 0;
    std::int64_t viewsSkipped = 0;
    std::int64_t triggersSkipped = 0;
  };

  // Copies what `source` still holds into `destination`, an empty file this process has just
  // created: page size, text encoding, auto-vacuum mode, user version and application id, then
  // every table (each read by TableWalk), the AUTOINCREMENT counters, and last the indexes,
  // views and triggers, rebuilt from the salvaged rows (no trigger fires while rows are
  // copied). Virtual tables are recreated and their shadow tables copied.
  //
  // For the time of the call `source` reads its schema tolerantly (writable_schema, which
  // needs defensive mode off) and refuses every write (query_only); both are put back before
  // this returns. Only single CREATE statements from the damaged schema reach the new file, and
  // an authorizer lets them create objects in it and nothing else.
  //
  // When this returns, `destination` is committed and passes quick_check; it is not synced.
  // Throws platform::Error when the new file cannot be written or fails its check, and when
  // reading `source` fails for a reason that is no damage (IsDamage: a failed disk, a full
  // one, a file that cannot be opened); the caller removes the new file then.
  //
  // It always ends: every table is read by a TableWalk, whose work is bounded by the size of
  // the file, and no value longer than the file itself is read (a damaged record length).
  static Outcome Run(SqliteConnection& source, const std::filesystem::path& destination);
};

}  // namespace platform
