#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/engine/page/PageRecovery.h"

namespace quorrel::test {

// A seed database of the corpus.
struct SeedOptions {
  std::string label;
  int pageSize = 4096;
  // "NONE", "FULL" or "INCREMENTAL".
  std::string autoVacuum = "NONE";
  // Rows of the largest tables; the others scale with it.
  int rows = 8000;
};

// Makes a seed: rowid tables "customers" (INTEGER PRIMARY KEY) and "events" (no key),
// "orders" (with an index on customer, texts long enough for overflow pages and blobs), a
// WITHOUT ROWID table "tags", and free pages left by a dropped table. Deterministic.
void MakeSeed(const std::filesystem::path& file, const SeedOptions& options);

// The rows of a database as text, per table: every column quoted as SQLite's quote() does,
// rowid tables led by their rowid.
using TableRows = std::map<std::string, std::set<std::string>>;
TableRows RowsOf(const std::filesystem::path& file);

// The records the original's pages hold, in the form lost_and_found keeps them: for a table
// leaf "rowid|c1|...", an INTEGER PRIMARY KEY as NULL; for an index leaf "c1|c2|..." (rows of
// the WITHOUT ROWID table, and entries of the index).
struct RecordForms {
  std::set<std::string> tableRows;
  std::set<std::string> indexRows;     // WITHOUT ROWID rows
  std::set<std::string> indexEntries;  // entries of ordinary indexes
};
RecordForms RecordFormsOf(const std::filesystem::path& file);

// What came out of one damaged file.
struct CorpusResult {
  std::int64_t originalRows = 0;
  std::int64_t treeWalkRows = 0;  // in their tables after the tree walk alone
  // Rows the tree walk alone copied that the original did not hold (a row read through an
  // overwritten overflow page has random bytes in it); the page recovery must take them out.
  std::int64_t walkForeignRows = 0;
  std::int64_t inTables = 0;      // in their tables after the page recovery
  std::int64_t inRecoveryDb = 0;  // rows of the original found only in the recovery database
  std::int64_t foreignRows = 0;
  // Rows the walk copied that the pages did not bear out, moved to the recovery database.
  std::int64_t unverified = 0;  // rows in any output that the original did not hold
  std::vector<std::string> problems;
};

// The salvage of `damaged` as the repair runs it (the tree walk, over a rebuilt header when
// the header is refused), then the page recovery; every output checked against `original`.
CorpusResult SalvageAndCompare(const std::filesystem::path& original,
                               const std::filesystem::path& damaged,
                               const std::filesystem::path& workDirectory);

// The text of `sql`'s first column on its first row.
std::string Value(const std::filesystem::path& file, const std::string& sql);

}  // namespace quorrel::test
