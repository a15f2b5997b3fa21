#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include "platform/engine/page/FoundRecord.h"
#include "platform/engine/page/TableShape.h"

namespace platform::page {

// Tells whose a found record is.
//
// A record belongs to a table when the b-tree it was found in leads up to that table's root
// page and its values fit the table's columns (it may have fewer); or, when the tree above it is
// lost or unknown, when its column count and storage classes fit exactly one table of the right
// kind (a table leaf's records fit rowid tables, an index leaf's fit WITHOUT ROWID tables). A
// record under the root of an index, or of the schema, is no row. A record of an index leaf
// that fits no table but has the shape of an entry of a known index (its key columns and a
// rowid or the table's primary key) is taken for an index entry. Everything else cannot be told.
class RecordPlacement {
 public:
  struct Decision {
    enum class Kind { Table, IndexEntry, Schema, Unknown };
    Kind kind = Kind::Unknown;
    // Kind::Table: the index of the table in the list the placement was made with.
    std::size_t table = 0;
  };

  // `indexRoots`: the root pages of the file's indexes. `indexWidths`: the number of columns
  // of an entry of each index (its key columns and the columns that lead to the row).
  RecordPlacement(std::vector<TableShape> tables, std::set<std::uint32_t> indexRoots,
                  std::set<std::size_t> indexWidths);

  Decision Place(const FoundRecord& record) const;
  const std::vector<TableShape>& Tables() const { return tables_; }

  // Whether `record` has the storage classes `table` allows, column by column, and as many
  // columns.
  static bool Fits(const FoundRecord& record, const TableShape& table);
  // The same for a record that may have fewer columns than the table (columns added later
  // take their default).
  static bool FitsAsFar(const FoundRecord& record, const TableShape& table);

 private:
  std::vector<TableShape> tables_;
  std::set<std::uint32_t> indexRoots_;
  std::set<std::size_t> indexWidths_;
};

}  // namespace platform::page
