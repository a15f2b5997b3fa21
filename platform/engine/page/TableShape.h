#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform::page {

// What a table's records look like on its pages, for telling whose a found record is.
struct TableShape {
  enum class Affinity { Integer, Real, Numeric, Text, Blob };

  struct Column {
    std::string name;
    Affinity affinity = Affinity::Blob;
    // A stored generated column: in the record, but never written.
    bool generated = false;
  };

  std::string name;
  // The root page the file's schema gives, 0 when unknown.
  std::uint32_t root = 0;
  bool withoutRowid = false;
  // The columns in the order a record stores them: declared order for a rowid table, the
  // primary key's columns first and then the others in declared order without a rowid.
  std::vector<Column> recordColumns;
  // A rowid table's INTEGER PRIMARY KEY column (its record holds NULL in its place and the
  // value is the rowid), as an index into recordColumns; -1 for none.
  int rowidAlias = -1;
  // The name under which a rowid table's rowid is written: the alias column, or one of
  // "rowid", "_rowid_", "oid" that no column hides; empty for none.
  std::string rowidName;

  // The affinity SQLite gives a column of declared type `type`.
  static Affinity AffinityOf(const std::string& type);
};

}  // namespace platform::page
