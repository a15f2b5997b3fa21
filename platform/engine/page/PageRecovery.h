#pragma once

#include <cstdint>
#include <filesystem>

namespace platform {

class RawFileReader;
class SqliteConnection;

// Recovery of a damaged file from its pages, for what a walk of its b-trees could not read.
//
// Every page of the file is read (LeafScanner); the records of its table and index leaves are
// decoded, and each is put back into its table in `destination` where that can be told
// (RecordPlacement): by the root page the file's own schema records give for the tree it was
// found in, or by its shape. Rows already in `destination` (the same rowid, or the same primary
// key for a WITHOUT ROWID table) are left as they are, so a row the walk copied is never
// duplicated nor changed. Where `destination` lacks a table, index, view or trigger that a
// schema record found in the pages describes (page 1 or the schema's pages are damaged), it is
// created from that record's statement: tables before the rows go in, the others after them.
// Records whose table cannot be told go into a recovery database (RecoveryDatabase) at
// `recoveryPath`, which is created only when there is one; index entries are dropped (the
// indexes are rebuilt from the rows). Rows of `destination` that the pages do not bear out
// (read by the walk through a damaged overflow page, say) are moved there too.
class PageRecovery {
 public:
  struct Outcome {
    // Rows added to their own tables.
    std::int64_t rowsPlaced = 0;
    // Records found whose row `destination` already held.
    std::int64_t rowsAlreadyPresent = 0;
    std::int64_t rowsToRecoveryDb = 0;
    // Rows the walk had copied whose record is on no page that reads soundly, moved from their
    // table into the recovery database.
    std::int64_t rowsUnverified = 0;
    // Empty when no recovery database was written.
    std::filesystem::path recoveryDbPath;
    // Pages that are neither sound b-tree pages, free pages, overflow pages of a record read,
    // nor zeros: pages whose content is lost.
    std::int64_t pagesUnreadable = 0;
    // Schema objects created from schema records found in the pages.
    std::int64_t objectsRestored = 0;
    // The page size the recovery read the file with; 0 when no page size finds a b-tree page
    // (then nothing else was done).
    std::uint32_t pageSize = 0;
  };

  // `pages` reads the damaged file (whose header may be damaged too); `destination` is the new
  // file the salvage wrote, open for writing and in no transaction. Its rows are added in one
  // transaction, committed before this returns, and the file then passes quick_check. Throws
  // platform::Error when the damaged file cannot be read, `destination` or the recovery
  // database cannot be written, or `destination` fails its check; `destination` is then
  // rolled back to what the salvage left.
  static Outcome Run(const RawFileReader& pages, SqliteConnection& destination,
                     const std::filesystem::path& recoveryPath);
};

}  // namespace platform
