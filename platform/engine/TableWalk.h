#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct sqlite3_stmt;

namespace platform {

class SqliteConnection;

// Reads the rows of one table of a damaged database, skipping what cannot be read, in time
// bounded by the size of the file.
//
// A rowid table is read in rowid order. When a read fails (a page that is unreadable or not a
// well-formed b-tree page), the walk looks for the first rowid past the damage: it probes
// starts further and further on (1, 2, 4, ... rowids beyond the last row read) until a seek
// succeeds, then narrows the gap between the last failing and the first succeeding start by
// bisection, and goes on from there. Only rows on the damaged pages themselves are lost, at
// the cost of about 2 log2(gap) seeks per damaged range.
//
// A damaged tree need not be ordered: a seek can land on rows below the one asked for, and a
// page can be reached twice. The walk therefore hands on only rows above the last one it
// handed on, so that the rowids it hands on strictly increase and no row is handed on twice,
// and it never seeks below a start that failed (see WalkByRowid for the bound).
//
// A table without a usable rowid (WITHOUT ROWID, or one whose columns hide every name of the
// rowid) is read forwards in its natural order up to the first failure and then, where its
// key columns are known, backwards from the end to the failure; each direction reads at most
// as many rows as the file can hold cells.
class TableWalk {
 public:
  struct Outcome {
    std::int64_t rowsRead = 0;
    // Places where reading failed and rows were skipped.
    std::int64_t unreadableRanges = 0;
  };

  // `table` is the table's name as stored; `columns` its column names as stored, read in this
  // order. `rowidName` names the rowid when the table has one that the columns leave
  // visible ("rowid", "_rowid_" or "oid"), else is empty; `keyColumns` are the key's columns
  // in key order for a table without one (may be empty).
  TableWalk(const SqliteConnection& source, std::string table, std::vector<std::string> columns,
            std::string rowidName, std::vector<std::string> keyColumns);

  // Calls `row` for every row read. Its statement holds the row: with a rowid, column 0 is
  // the rowid and the table's columns follow from column 1; without, the table's columns
  // start at column 0. Throws platform::Error when reading fails for a reason other than
  // damage (IsDamage: a failed or full disk, out of memory, interrupted), or what `row`
  // throws.
  Outcome Run(const std::function<void(sqlite3_stmt*)>& row);

 private:
  Outcome WalkByRowid(const std::function<void(sqlite3_stmt*)>& row);
  Outcome WalkInOrder(const std::function<void(sqlite3_stmt*)>& row);
  // The most cells the file could hold: a bound on the rows any one scan can honestly give.
  std::int64_t CellBound() const;

  const SqliteConnection& source_;
  std::string table_;
  std::vector<std::string> columns_;
  std::string rowidName_;
  std::vector<std::string> keyColumns_;
};

}  // namespace platform
